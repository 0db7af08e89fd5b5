#pragma once

#include <QStringList>

// WinInspect's eleven texts when no query answers: the labels and separators alone.
inline QStringList textsWhenNothingIsKnown()
{
    return {
        ", , ",
        ", Version: , OS Language: , Locale: , Build: , Service Pack: .",
        ", Kb L1Cache, Kb L2Cache, ,  Core(s),  Logical Core(s), -bit",
        ", , Serial Number: ",
        ", ",
        "0 Gb",
        "",
        "",
        "",
        "",
        "",
    };
}
