// cdxCRotBevelLine: the title and notice lines of the setup dialog. This first
// form is the plain static text of the template; the etched line with its text
// gap comes with the line's own drawing.
#pragma once
#include "ui/framework/window.h"

class cdxCRotBevelLine : public CSubclassedWindow {
public:
    explicit cdxCRotBevelLine(bool sunken) : sunken_(sunken) {}
    bool Sunken() const { return sunken_; }

private:
    bool sunken_;
};
