#pragma once
// A focused button that can be told at a glance: over the style's own drawing, a frame in the
// selection colour while the window is driven by the keyboard.

#include <QProxyStyle>

class FocusFrameStyle : public QProxyStyle {
public:
    FocusFrameStyle();
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
