#include "state/displaystate.h"

#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <cmath>

qint64 QtScheduler::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void QtScheduler::singleShot(int ms, std::function<void()> task)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(task));
}

DisplayChange::DisplayChange(DisplayState &state, DisplayFields &fields)
    : fields(fields)
    , m_state(state)
{
}

void DisplayChange::clearCart()
{
    m_state.m_cartLines.clear();
    if (m_state.m_cartListenerArmed)
        m_state.m_totals.markDirty();
}

void DisplayChange::appendCart(std::vector<TicketObject> lines)
{
    if (m_state.m_cartLines.empty())
        m_state.m_cartLines = std::move(lines);
    else
        m_state.m_cartLines.insert(m_state.m_cartLines.end(), std::make_move_iterator(lines.begin()),
                                   std::make_move_iterator(lines.end()));
    if (m_state.m_cartListenerArmed)
        m_state.m_totals.markDirty();
}

void DisplayChange::setWeight(double weight)
{
    // NaN never equals itself, so it always counts as a change.
    const bool changed = !m_state.m_weightAssigned || !(weight == m_state.m_currentWeight);
    m_state.m_weightAssigned = true;
    m_state.m_currentWeight = weight;
    if (changed && m_state.m_weightListenerArmed)
        m_state.weightListener(weight);
}

void DisplayChange::markTotalsDirty()
{
    m_state.m_totals.markDirty();
}

DisplayState::DisplayState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    m_fields.lastLogoTapMs = m_services.scheduler ? m_services.scheduler->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

DisplayState::~DisplayState() = default;

bool DisplayState::update(const std::function<void(DisplayChange &)> &change)
{
    if (!m_attached)
        return false;
    DisplayChange handle(*this, m_fields);
    change(handle);
    ++m_rebuildCount;
    emit rebuildRequested();
    return true;
}

bool DisplayState::rebuild()
{
    return update([](DisplayChange &) {});
}

std::string DisplayState::getTotalSum()
{
    return m_totals.getTotalSum(m_cartLines, m_fields.amounts);
}

std::string DisplayState::getTax()
{
    return m_totals.getTax(m_cartLines, m_fields.amounts);
}

double DisplayState::wholeTotal()
{
    return m_totals.wholeTotal(m_cartLines, m_fields.amounts);
}

std::string DisplayState::getTotalQuantity() const
{
    return TotalsCalculator::getTotalQuantity(m_cartLines);
}

void DisplayState::initState()
{
    m_attached = true;
    // 1. lifecycle observer
    m_lifecycleObserved = true;
    // 2. image catalog repository
    if (m_services.lifecycle)
        m_services.lifecycle->createImageRepository();
    // 3. font overrides, synchronously
    _loadFontConfigFromStorage();
    // 4. pairing and the channel
    if (m_services.lifecycle)
        m_services.lifecycle->initSocket();
    // 5. a plain rebuild five seconds later shows whatever the steps above changed by then
    if (m_services.scheduler)
        m_services.scheduler->singleShot(5000, [self = QPointer<DisplayState>(this)] {
            if (self)
                self->rebuild();
        });
    // 6. weight listener
    m_weightListenerArmed = true;
    // 7. tray
    if (m_services.lifecycle)
        m_services.lifecycle->initSystemTray();
    // 8. cart listener
    m_cartListenerArmed = true;
}

void DisplayState::dispose()
{
    if (!m_attached)
        return;
    // Detached first: what the services report while they shut down rebuilds nothing.
    m_attached = false;
    m_lifecycleObserved = false;
    // The cart's scroll position belongs to the view and goes with it.
    if (m_services.lifecycle) {
        m_services.lifecycle->cancelImageRetry();
        m_services.lifecycle->closeHttpClient();
        m_services.lifecycle->closeSocket();
    }
    m_weightListenerArmed = false;
    m_cartListenerArmed = false;
}

void DisplayState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (!m_lifecycleObserved)
        return;
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
        _persistFontConfig();
}

void DisplayState::_loadFontConfigFromStorage()
{
    if (m_services.storage)
        m_fields.fontOverrides.mergeStored(m_services.storage->read("FONT_CONFIG"));
}

void DisplayState::_persistFontConfig()
{
    if (m_services.storage)
        m_services.storage->write("FONT_CONFIG", m_fields.fontOverrides.toStored());
}

void DisplayState::weightListener(double weight)
{
    DialogHost *dialogs = m_services.dialogs;
    if (!dialogs)
        return;
    while (dialogs->isDialogOpen())
        dialogs->closeTopmost();
    if (weight != 0) // NaN counts as not 0
        dialogs->openWeightDialog(weight, m_fields.weightPrice);
}
