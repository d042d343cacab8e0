#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>

class QQuickItem;
class QQuickWindow;

// Font engines are kept per thread. The UI thread lays a text out with its own; a render
// thread that draws the text sets up its own engine for the same font in the sync of the frame
// that first shows it, while the UI thread waits. New font sizes (a font change) so held the UI
// thread for the render thread's font matching as well as its own: 20 to 37 ms in the first
// second of a flood of font changes.
//
// warm(item) hands the font of `item` to the render thread of its window, which sets it up as
// soon as it is free, beside the UI thread's own layout, so that the sync finds it ready. Each
// font is handed over once for each render thread. Where frames are drawn on the UI thread (the
// basic render loop) the job runs there and finds the font already set up. QML reads this as the
// singleton `RenderFonts`; ProText calls it when its font changes.
class RenderFontWarmer : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RenderFonts)
    QML_SINGLETON
public:
    explicit RenderFontWarmer(QObject *parent = nullptr);

    // Hands the item's "font" to the render thread of its window, unless it was handed there
    // already; an item without a window, or in one not on screen, is left alone.
    Q_INVOKABLE void warm(QQuickItem *item);

    // What the render thread is given: a description of the font that it builds a font of its
    // own from, since the item's font shares its data (and its engines) with the UI thread.
    static QString description(const QFont &font);
    static QFont fromDescription(const QString &description);

    // Fonts handed to the current window's render thread so far (at most kCapacity).
    std::size_t handedOver() const { return std::size_t(m_handed.size()); }

    // A run of font changes that has handed over this many starts the set afresh: a font handed
    // over twice costs its render thread a lookup.
    static constexpr std::size_t kCapacity = 256;

private:
    void forget();

    QPointer<QQuickWindow> m_window;
    QSet<std::size_t> m_handed;
};
