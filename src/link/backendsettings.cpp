/*
 * Builds the back end's addresses from compiled-in defaults and environment overrides, and checks
 * that they can be used. Loading does no checking: a malformed override is stored as it is, and
 * validate() reports it. Relay and REST addresses share one rule, encrypted scheme or loopback
 * host, differing only in the scheme names passed in.
 */
#include "link/backendsettings.h"

#include <QHostAddress>
#include <QRegularExpression>

#ifndef CD_RELAY_URL
// Must be a string literal, since QStringLiteral is applied to it in defaults().
#define CD_RELAY_URL "ws://127.0.0.1:6001"
#endif
#ifndef CD_RELAY_KEY
#define CD_RELAY_KEY "localdevrelaykey0001"
#endif

namespace {

QString checkAddress(const QUrl &url, const QString &what, const QString &secure, const QString &plain)
{
    // The host is tested too because a URL such as "wss:abc" can parse without having one.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("%1 \"%2\" is not a valid address").arg(what, url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == secure)
        return {};
    if (scheme == plain) {
        if (isLoopbackHost(url.host()))
            return {};
        return QStringLiteral("%1 \"%2\" must use %3:// (plain %4:// is only allowed on loopback)")
            .arg(what, url.toString(), secure, plain);
    }
    return QStringLiteral("%1 \"%2\" must use %3://").arg(what, url.toString(), secure);
}

QString envValue(const char *name)
{
    // Trimming makes a variable of only spaces count as unset.
    return qEnvironmentVariable(name).trimmed();
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    // Tested by name because QHostAddress parses only literal addresses and looks nothing up.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QUrl BackendSettings::relayUrl() const
{
    QUrl url = relayBase;
    QString path = url.path();
    // Without this, a base ending in "/" would give "//app/"; "/x//" becomes "/x/app/" plus the
    // key.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/app/") + relayKey);
    // A null string removes the "?" as well.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

BackendSettings BackendSettings::defaults()
{
    return {QUrl(QStringLiteral(CD_RELAY_URL)), QStringLiteral(CD_RELAY_KEY), QString()};
}

BackendSettings BackendSettings::fromEnvironment()
{
    BackendSettings settings = defaults();
    if (const QString url = envValue("CUSTOMER_DISPLAY_RELAY_URL"); !url.isEmpty())
        settings.relayBase = QUrl(url);
    if (const QString key = envValue("CUSTOMER_DISPLAY_RELAY_KEY"); !key.isEmpty())
        settings.relayKey = key;
    if (const QString base = envValue("CUSTOMER_DISPLAY_API_BASE"); !base.isEmpty())
        settings.restBase = base;
    return settings;
}

QString BackendSettings::validate() const
{
    // The first problem found is returned, so later ones show only once it is fixed.
    if (QString problem = checkAddress(relayBase, QStringLiteral("relay address"), QStringLiteral("wss"),
                                       QStringLiteral("ws"));
        !problem.isEmpty())
        return problem;
    static const QRegularExpression keyShape(QStringLiteral("^[a-z0-9]{1,64}$"));
    if (!keyShape.match(relayKey).hasMatch())
        return QStringLiteral("relay key \"%1\" must be lower-case letters and digits").arg(relayKey);
    if (!restBase.isEmpty()) {
        if (QString problem = checkAddress(QUrl(restBase), QStringLiteral("REST base address"),
                                           QStringLiteral("https"), QStringLiteral("http"));
            !problem.isEmpty())
            return problem;
    }
    return {};
}
