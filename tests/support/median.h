#pragma once

#include <QVector>

#include <algorithm>

namespace NuvvTest {

// The middle of the measurements; -1 for none.
inline double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace NuvvTest
