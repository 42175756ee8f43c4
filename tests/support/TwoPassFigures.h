#pragma once

// Mean and sample standard deviation computed the plain way, in two passes
// over the kept values: what the running figures are checked against.

#include <QList>

#include <algorithm>
#include <cmath>

struct TwoPassFigures
{
    double mean = 0;
    double std = 0;
    explicit TwoPassFigures(const QList<double> &values)
    {
        double sum = 0;
        for (const double v : values)
            sum += v;
        mean = sum / double(values.size());
        double squares = 0;
        for (const double v : values)
            squares += (v - mean) * (v - mean);
        std = values.size() > 1 ? std::sqrt(squares / double(values.size() - 1)) : 0.0;
    }
};

// Whether `a` is `b` to 1e-9 relative.
inline bool NearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(b), 1e-300);
}
