// Telephone numbers read by the client beside Debian's libphonenumber doing the same
// work, in one run, the two sides taking turns.

#include "support/shared/phonenumberexamples.h"
#include "testmain.h"
#include "util/phonenumber.h"
#include "util/phonenumbermetadata.h"

#include <QElapsedTimer>

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <string>
#include <vector>

using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The count is odd, so the sorted samples have a true middle: index 7 of 15, with seven on either
// side.
constexpr int kRounds = 15;

// What the phone book does with each number: parse, verdict, display form. The sums
// keep the work from being optimised away.
struct Tally
{
    int valid = 0;
    qint64 characters = 0;
};

Tally readOurs(const QStringList& texts)
{
    Tally tally;
    for (const QString& text : texts) {
        const PhoneNumber number(text);
        tally.valid += number.isValid();
        tally.characters += number.formatted().size();
    }
    return tally;
}

Tally readTheirs(const std::vector<std::string>& texts)
{
    // The instance is shared by the whole process, so once it has been built this call costs next
    // to nothing per pass.
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    Tally tally;
    std::string formatted;
    for (const std::string& text : texts) {
        i18n::phonenumbers::PhoneNumber number;
        // "ZZ" is the library's unknown region: it offers no default country, so only texts that
        // carry their own country code with a plus can be parsed. A text that fails adds nothing
        // to either sum.
        if (util->Parse(text, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR)
            continue;
        tally.valid += util->IsValidNumber(number);
        // Format overwrites the string, so one buffer serves the whole pass.
        util->Format(number, PhoneNumberUtil::INTERNATIONAL, &formatted);
        tally.characters += qint64(formatted.size());
    }
    return tally;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An even
// count would give the upper of the two middle values, and an empty vector makes at() throw.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// For example, 300 numbers in 1,500,000 ns give 200,000 per second.
double perSecond(int count, qint64 nanoseconds)
{
    return double(count) * 1e9 / double(nanoseconds);
}

// Only the call itself lies between start and reading. The result of the work is dropped, so a
// caller that needs it captures a variable by reference.
template <class Work>
qint64 timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

} // namespace

// Qt Test runs the slots in the order they are declared, so the start-up figures are taken before
// any number is parsed. The figures are only reported: no speed makes the suite fail.
class TestPhoneNumberSpeed : public QObject
{
    Q_OBJECT

private slots:
    // First, while neither side has read its metadata.
    void metadataStartUp()
    {
        const qint64 oursFirst = timed([] { PhoneNumber::initMetadata(); });
        const qint64 theirsFirst = timed([] { PhoneNumberUtil::GetInstance(); });
        QVERIFY(!PhoneNumberMetadata::territories().isEmpty());

        // The library reads its metadata once per process; ours can be read again.
        std::vector<qint64> oursAgain;
        for (int i = 0; i < kRounds; ++i) {
            // Setting the source stays outside the timed call, so only the reading is measured.
            PhoneNumberMetadata::useSource(PhoneNumberMetadata::defaultSource());
            oursAgain.push_back(timed([] { PhoneNumber::initMetadata(); }));
        }
        qInfo("metadata start-up: ours %.2f ms (median of %d more: %.2f ms), libphonenumber %.2f ms",
              milliseconds(oursFirst), kRounds, milliseconds(median(oursAgain)), milliseconds(theirsFirst));
    }

    void numbersPerSecond()
    {
        const QStringList texts = PhoneNumberExamples::internationalNumbers(PhoneNumberMetadata::defaultSource());
        // Converted ahead of the timing, so the library is not charged for turning QString into
        // UTF-8.
        std::vector<std::string> utf8;
        for (const QString& text : texts)
            utf8.push_back(text.toStdString());

        // The first pass compiles the patterns on both sides.
        Tally ours;
        Tally theirs;
        const qint64 oursFirst = timed([&] { ours = readOurs(texts); });
        const qint64 theirsFirst = timed([&] { theirs = readTheirs(utf8); });
        // With no valid number the figures would describe the failing path and not the real work.
        QVERIFY(ours.valid > 0);
        QVERIFY(theirs.valid > 0);

        std::vector<qint64> oursTimes;
        std::vector<qint64> theirsTimes;
        // Both sides run in every round, so a machine that slows down half-way affects both
        // medians alike.
        for (int i = 0; i < kRounds; ++i) {
            oursTimes.push_back(timed([&] { readOurs(texts); }));
            theirsTimes.push_back(timed([&] { readTheirs(utf8); }));
        }
        const qint64 oursMedian = median(oursTimes);
        const qint64 theirsMedian = median(theirsTimes);
        qInfo("%d example numbers, parse + verdict + international form (valid: ours %d, libphonenumber %d)",
              texts.size(), ours.valid, theirs.valid);
        qInfo("first pass: ours %.0f numbers/s, libphonenumber %.0f numbers/s", perSecond(texts.size(), oursFirst),
              perSecond(texts.size(), theirsFirst));
        // The last figure compares speeds, so the times are divided the other way round: 4 ms for
        // theirs and 2 ms for ours print 2.00, and above 1 ours is faster.
        qInfo("median of %d passes: ours %.0f numbers/s (%.1f us each), libphonenumber %.0f numbers/s (%.1f us each),"
              " ours/theirs %.2f",
              kRounds, perSecond(texts.size(), oursMedian), double(oursMedian) / 1e3 / texts.size(),
              perSecond(texts.size(), theirsMedian), double(theirsMedian) / 1e3 / texts.size(),
              double(theirsMedian) / double(oursMedian));
    }
};

NUVV_TEST_GUILESS_MAIN(TestPhoneNumberSpeed)
#include "tst_phonenumberspeed.moc"
