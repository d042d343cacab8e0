#include "screens/renderfonts.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRunnable>
#include <QVariant>

#include <utility>

namespace {

// Runs on the render thread: the metrics of a font of its own make the thread's font cache
// hold the engine the sync will ask for (QQuickText reads the same metrics there).
class SetUpFont final : public QRunnable
{
public:
    explicit SetUpFont(QString description) : m_description(std::move(description)) {}

    void run() override
    {
        const QFont font = RenderFontWarmer::fromDescription(m_description);
        (void)QFontMetricsF(font).height();
    }

private:
    QString m_description;
};

} // namespace

RenderFontWarmer::RenderFontWarmer(QObject *parent) : QObject(parent) {}

QString RenderFontWarmer::description(const QFont &font)
{
    return font.toString();
}

QFont RenderFontWarmer::fromDescription(const QString &description)
{
    QFont font;
    font.fromString(description);
    return font;
}

void RenderFontWarmer::warm(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    // A window not on screen would drop the job unrun, and the font would count as handed over.
    if (!window || !window->isExposed())
        return;
    if (window != m_window) {
        forget();
        m_window = window;
        // A new render thread starts with an empty font cache.
        connect(window, &QQuickWindow::sceneGraphInvalidated, this, &RenderFontWarmer::forget,
                Qt::QueuedConnection);
    }
    const QFont font = item->property("font").value<QFont>();
    const std::size_t key = qHash(font);
    if (m_handed.contains(key))
        return;
    if (std::size_t(m_handed.size()) >= kCapacity)
        m_handed.clear();
    m_handed.insert(key);
    window->scheduleRenderJob(new SetUpFont(description(font)), QQuickWindow::NoStage);
}

void RenderFontWarmer::forget()
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
    m_handed.clear();
}
