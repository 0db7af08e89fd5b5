// Message texts from peers, marked up by the chat timeline's highlighter: links, codes,
// emoji. One input may take at most a second; a slower one is a fault, as a crash is.

#include "fuzzsupport.h"

#include "emoticoncontroller.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "textmarkup/syntaxhighlighter.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qint64 limitMs = 1000;

EmoticonAnimationDriver* driver()
{
    static EmoticonController catalogue(QStringLiteral("en"), nullptr);
    static EmoticonAnimationDriver driver(&catalogue, nullptr);
    return &driver;
}

void highlight(const QString& text)
{
    QTextDocument document;
    new SyntaxHighlighter(SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
                              | SyntaxHighlighter::HighlightEmoji | SyntaxHighlighter::AnimateEmoticons,
                          &document, driver());
    document.setPlainText(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NuvvFuzz::initGui();
    // The expressions compile at their first match, once per process: no input's cost.
    highlight(QStringLiteral("mail a@b.com, see https://[::1]:80/x :) \U0001F600"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(NuvvFuzz::bytes(data, size));
    QElapsedTimer timer;
    timer.start();
    highlight(text);
    if (timer.elapsed() > limitMs) {
        std::fprintf(stderr, "highlighting took %lld ms\n", static_cast<long long>(timer.elapsed()));
        std::abort();
    }
    return 0;
}
