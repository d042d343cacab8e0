#include "state/displaystate.h"

#include "base/settingsstore.h"
#include "state/displayreducer.h"

#include <boost/json/string.hpp>

#include <QDebug>
#include <QPointer>

#include <type_traits>
#include <variant>

DisplayState::DisplayState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // Taps are timed on the steady clock: a wall clock set back between two taps would make
    // taps hours apart count as quick ones.
    m_values.fields.lastLogoTapMs = m_services.scheduler ? m_services.scheduler->steadyMs() : QtScheduler().steadyMs();
}

DisplayState::~DisplayState() = default;

bool DisplayState::dispatch(DisplayAction &&action)
{
    if (!m_attached)
        return false;
    if (action.type() == DisplayActionType::noop)
        return true;
    DisplayChange change(m_values, m_totals, m_weightListenerArmed);
    DisplayEffects effects = reduce(change, std::move(action));
    commit(change, std::move(effects));
    return true;
}

bool DisplayState::update(const std::function<void(DisplayChange &)> &change)
{
    if (!m_attached)
        return false;
    DisplayChange handle(m_values, m_totals, m_weightListenerArmed);
    change(handle);
    commit(handle, handle.takeEffects());
    return true;
}

bool DisplayState::rebuild()
{
    return update([](DisplayChange &) {});
}

void DisplayState::commit(DisplayChange &change, DisplayEffects effects)
{
    ++m_rebuildCount;
    emit rebuildRequested();
    for (const DisplayEffect &effect : effects)
        run(effect);
    for (std::vector<TicketObject> &lines : change.takeOldLines())
        if (m_oldLines)
            m_oldLines(std::move(lines));
}

void DisplayState::run(const DisplayEffect &effect)
{
    const Services &s = m_services;
    std::visit(
        [&](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, effect::Log>) {
                qInfo().noquote() << QString::fromStdString(e.line);
            } else if constexpr (std::is_same_v<E, effect::WriteSetting>) {
                if (s.storage)
                    s.storage->write(e.key, boost::json::string(e.text));
            } else if constexpr (std::is_same_v<E, effect::PersistFontConfig>) {
                _persistFontConfig();
            } else if constexpr (std::is_same_v<E, effect::ReloadImages>) {
                if (s.images)
                    s.images->getImages(e.force);
            } else if constexpr (std::is_same_v<E, effect::CloseDialogs>) {
                if (s.dialogs) {
                    while (s.dialogs->isDialogOpen())
                        s.dialogs->closeTopmost();
                }
            } else if constexpr (std::is_same_v<E, effect::OpenWeightDialog>) {
                if (s.dialogs)
                    s.dialogs->openWeightDialog(e.weight, m_values.fields.weightPrice);
            } else if constexpr (std::is_same_v<E, effect::OpenPairingDialog>) {
                if (s.dialogs)
                    s.dialogs->openPairingDialog(e.code);
            }
        },
        effect);
}

void DisplayState::setConnectionStatus(const std::string &status)
{
    update([&](DisplayChange &change) { change.fields.connectionStatus = status; });
}

void DisplayState::pairingSettled(const std::string &code, const std::string &storeId)
{
    update([&](DisplayChange &change) {
        change.fields.pairingCode = code;
        change.fields.currentStoreId = storeId;
        change.ask(effect::WriteSetting{"KEY", code});
        change.ask(effect::OpenPairingDialog{code});
        if (!storeId.empty())
            change.ask(effect::ReloadImages{false});
    });
}

std::string DisplayState::getTotalQuantity() const
{
    return TotalsCalculator::getTotalQuantity(m_values.cartLines);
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
    // 6. weight listener (the cart needs none: every cart change dirties the totals)
    m_weightListenerArmed = true;
    // 7. tray
    if (m_services.lifecycle)
        m_services.lifecycle->initSystemTray();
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
}

void DisplayState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (!m_lifecycleObserved)
        return;
    // Qt reports the "paused" state as Suspended; "detached" is the way out (aboutToQuit).
    // Hidden is a state of its own in which nothing is written.
    if (state == Qt::ApplicationSuspended)
        _persistFontConfig();
}

void DisplayState::_loadFontConfigFromStorage()
{
    if (m_services.storage)
        m_values.fields.fontOverrides.mergeStored(m_services.storage->read("FONT_CONFIG"));
}

void DisplayState::_persistFontConfig()
{
    if (m_services.storage)
        m_services.storage->write("FONT_CONFIG", m_values.fields.fontOverrides.toStored());
}
