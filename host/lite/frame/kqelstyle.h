#pragma once
// The older style entry of the host; the scale factor is the one of KLiteStyle.

#include "klitestyle.h"

class KQELStyle
{
public:
    // value times the host's dpi factor, not rounded (dpiScaled(1.0) is the factor).
    static qreal dpiScaled(qreal value) { return KLiteStyle::dpiScaled(value); }
    static int dpiScaled(int value) { return KLiteStyle::dpiScaled(value); }
};
