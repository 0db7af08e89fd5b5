#include "util/phonenumberparser.h"

#include "util/phonenumber_p.h"
#include "util/phonenumbermetadata.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Checked in this order; at most one is taken off.
const QStringList& internationalPrefixes()
{
    static const QStringList prefixes = {QStringLiteral("+"), QStringLiteral("00"), QStringLiteral("011")};
    return prefixes;
}

// Keypad digits of the letters A to Z.
const QLatin1String kKeypadDigits("22233344455566677778889999");

bool hasCompleteOrPartialMatch(const QRegularExpressionMatch& match)
{
    return match.hasMatch() || match.hasPartialMatch();
}

// Verdict of a match that may have stopped at the end of the subject.
PhoneNumber::Error partialMatchVerdict(const QRegularExpressionMatch& match, int matchedLength, int expectedLength)
{
    if (match.hasMatch())
        return matchedLength < expectedLength ? PhoneNumber::TooManyDigits : PhoneNumber::NoError;
    if (match.hasPartialMatch())
        return PhoneNumber::NotEnoughDigits;
    return PhoneNumber::InvalidForRegion;
}

// Whether `a` is the better parse: smaller verdict first, then the longer country code,
// then the greater region id (so that "US" comes before "CA").
bool betterCandidate(const PhoneNumberParser::Candidate& a, const PhoneNumberParser::Candidate& b)
{
    if (a.error != b.error)
        return a.error < b.error;
    if (a.countryCode.size() != b.countryCode.size())
        return a.countryCode.size() > b.countryCode.size();
    return a.regionCode > b.regionCode;
}

bool betterRefinement(const PhoneNumberParser::Candidate& a, const PhoneNumberParser::Candidate& b)
{
    if (a.error != b.error)
        return a.error < b.error;
    return a.nationalText.size() > b.nationalText.size();
}

// When territories share a country code, their number-type patterns tell them apart.
QList<PhoneNumberParser::Candidate> refine(const QList<PhoneNumberParser::Candidate>& candidates,
                                          const PhoneNumberMetadata::Table& table)
{
    QList<PhoneNumberParser::Candidate> refined;
    for (const PhoneNumberParser::Candidate& candidate : candidates) {
        // Nothing typed behind the country code yet: no number type can tell. (Candidates
        // come from the table, so their territory is always found.)
        const auto territory = table.constFind(candidate.regionCode);
        if (territory == table.constEnd() || candidate.nationalText.isEmpty()) {
            refined.append(candidate);
            continue;
        }
        // A number type can pick the territory, but never makes the number better than
        // the territory found it (digits beyond the national text stay too many).
        const auto tryPattern = [&](const PhoneNumberPattern& pattern) {
            PhoneNumberParser::Candidate entry = candidate;
            const PhoneNumber::Error typeError =
                PhoneNumberParser::matchNumberType(pattern, candidate.nationalText, &entry.nationalText);
            entry.error = std::max(candidate.error, typeError);
            refined.append(entry);
            return typeError;
        };

        PhoneNumber::Error error = tryPattern(territory->patterns.fixedLine);
        if (error != PhoneNumber::NoError && territory->mobilePattern != territory->fixedLinePattern) {
            error = tryPattern(territory->patterns.mobile);
            if (error == PhoneNumber::NoError)
                continue;
        }
        if (error != PhoneNumber::NoError && territory->tollFreePattern != territory->fixedLinePattern
            && territory->tollFreePattern != territory->mobilePattern)
            tryPattern(territory->patterns.tollFree);
    }
    std::stable_sort(refined.begin(), refined.end(), betterRefinement);
    return refined;
}

} // namespace

QString PhoneNumberParser::normalized(const QString& number, QString* internationalPrefix)
{
    QString text = number.trimmed();
    for (const QString& prefix : internationalPrefixes()) {
        if (text.startsWith(prefix)) {
            text.remove(0, prefix.size());
            if (internationalPrefix)
                *internationalPrefix = prefix;
            break;
        }
    }

    QString digits;
    digits.reserve(text.size());
    for (const QChar character : qAsConst(text)) {
        const QChar upper = character.toUpper();
        if (upper.isDigit()) {
            // Digits of other scripts become ASCII digits, which is what the patterns match.
            digits += QLatin1Char(char('0' + upper.digitValue()));
        } else if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) {
            digits += QLatin1Char(kKeypadDigits[upper.unicode() - 'A']);
        }
    }
    return digits;
}

void PhoneNumberParser::parse(PhoneNumberPrivate& number)
{
    if (number.input.isEmpty())
        return;
    const QString digits = normalized(number.input, &number.internationalPrefix);
    if (digits.isEmpty())
        return;

    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    QList<Candidate> candidates;
    for (const PhoneNumberTerritory& territory : table) {
        // Any verdict but a candidate's: wrong country code, or a pattern that does not compile.
        if (!territory.mayTakeCountryCodeOf(digits))
            continue;
        Candidate candidate;
        candidate.regionCode = territory.id;
        candidate.error = matchTerritory(territory, digits, &candidate.countryCode, &candidate.nationalText);
        if (candidate.error != PhoneNumber::WrongCountryCode && candidate.error != PhoneNumber::InternalError)
            candidates.append(candidate);
    }

    if (candidates.isEmpty()) {
        number.nationalNumber = digits;
        number.error = PhoneNumber::WrongCountryCode;
    } else {
        std::sort(candidates.begin(), candidates.end(), betterCandidate);
        Candidate best = candidates.first();
        if (candidates.size() > 1) {
            const QList<Candidate> refined = refine(candidates, table);
            if (!refined.isEmpty())
                best = refined.first();
        }
        number.regionCode = best.regionCode;
        number.countryCode = best.countryCode;
        number.nationalNumber = digits.mid(best.countryCode.size()).trimmed();
        number.error = best.error;
    }

    if (number.internationalPrefix.isEmpty() && !number.regionCode.isEmpty())
        number.internationalPrefix = QStringLiteral("+");
}

PhoneNumber::Error PhoneNumberParser::matchTerritory(const PhoneNumberTerritory& territory, const QString& digits,
                                                     QString* countryCode, QString* nationalText)
{
    if (!territory.patterns.countryCode.isValid())
        return PhoneNumber::InternalError;
    const QRegularExpressionMatch countryCodeMatch = territory.matchCountryCode(digits);
    // An empty match is no country code either.
    if (!countryCodeMatch.hasMatch() || countryCodeMatch.capturedLength() == 0)
        return PhoneNumber::WrongCountryCode;
    if (countryCode)
        *countryCode = countryCodeMatch.captured();
    const int nationalStart = countryCodeMatch.capturedEnd();
    if (nationalStart >= digits.size())
        return PhoneNumber::NotEnoughDigits;

    const PhoneNumberPattern& generalPattern = territory.patterns.general;
    if (!generalPattern.isValid())
        return PhoneNumber::InternalError;
    const QRegularExpressionMatch nationalMatch = generalPattern.matchNational(digits, nationalStart);
    if (nationalText)
        *nationalText = nationalMatch.captured();
    if (!hasCompleteOrPartialMatch(nationalMatch) || nationalMatch.capturedStart() != nationalStart)
        return PhoneNumber::InvalidForRegion;
    return partialMatchVerdict(nationalMatch, countryCodeMatch.capturedLength() + nationalMatch.capturedLength(),
                               digits.size());
}

PhoneNumber::Error PhoneNumberParser::matchNumberType(const PhoneNumberPattern& pattern, const QString& text,
                                                      QString* matched)
{
    if (!pattern.isValid())
        return PhoneNumber::InternalError;
    const QRegularExpressionMatch match = pattern.matchNational(text, 0);
    if (matched)
        *matched = match.captured();
    // Like the territory verdict: a number type describes the national number from its
    // first digit.
    if (hasCompleteOrPartialMatch(match) && match.capturedStart() != 0)
        return PhoneNumber::InvalidForRegion;
    return partialMatchVerdict(match, match.capturedLength(), text.size());
}

PhoneNumber::Error PhoneNumberParser::validate(const QString& number, const QString& regionCode)
{
    QString text = number;
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);

    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    const auto territory = table.constFind(regionCode);
    if (!regionCode.isEmpty() && territory != table.constEnd())
        return matchTerritory(*territory, text, nullptr, nullptr);
    for (const PhoneNumberTerritory& candidate : table) {
        // A pattern that does not compile still gives its verdict.
        if (!candidate.mayTakeCountryCodeOf(text) && candidate.patterns.countryCode.isValid())
            continue;
        const PhoneNumber::Error error = matchTerritory(candidate, text, nullptr, nullptr);
        if (error != PhoneNumber::WrongCountryCode)
            return error;
    }
    return PhoneNumber::WrongCountryCode;
}

bool PhoneNumberParser::isTollFree(const QString& regionCode, const QString& nationalNumber)
{
    if (regionCode.isEmpty())
        return false;
    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    const auto territory = table.constFind(regionCode);
    // A territory without toll-free numbers has no toll-free pattern.
    if (territory == table.constEnd() || territory->tollFreePattern.isEmpty())
        return false;
    const QRegularExpression& pattern = territory->patterns.tollFree.expression();
    const QRegularExpressionMatch match = pattern.match(nationalNumber);
    return pattern.isValid() && match.hasMatch() && match.capturedStart() == 0;
}
