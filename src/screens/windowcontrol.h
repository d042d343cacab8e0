#pragma once

// What the screens may ask of the window they are shown in; the desktop's window controller
// provides it and main.cpp hands it over.
class WindowControl
{
public:
    virtual ~WindowControl() = default;
    virtual void toggleFullScreen() = 0;
};
