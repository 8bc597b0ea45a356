#include "dialogs/browser_page.h"

#include <QRegularExpression>
#include <QWebEngineSettings>

namespace {

bool isWeb(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

BrowserPage::BrowserPage(const QString& initialAddress, QObject* parent)
    : QWebEnginePage(parent), currentAddress_(initialAddress) {
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

void BrowserPage::setCurrentAddress(const QString& address) {
    if (address == currentAddress_) return;
    currentAddress_ = address;
    emit currentAddressChanged(address);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // A frame inside the page does not change the page's address.
    if (!isMainFrame) return true;
    return allowNavigation(*this, url);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return this; }

bool allowNavigation(BrowserPage& page, const QUrl& target) {
    // A link may lead out of the web as well as a cell: it goes nowhere then.
    if (!isWeb(target) && target != QUrl(QStringLiteral("about:blank"))) return false;
    page.setCurrentAddress(target.toString());
    return true;
}

QUrl addressToUrl(const QString& address) {
    const QString text = address.trimmed();
    // "host.de:8080" and "localhost:8080" look like a scheme to QUrl; a scheme has no dot and is
    // not followed by a port number.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+-]*:(?!\\d+(/|$))"));
    if (scheme.match(text).hasMatch()) return QUrl(text);
    if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
    return QUrl(QStringLiteral("https://") + text);
}

QString refusalOf(const QUrl& url) {
    if (isWeb(url)) return {};
    if (url.isLocalFile())
        return QStringLiteral(
                   "'%1' ist eine lokale Datei. Geladen werden nur Web-Adressen (http, "
                   "https).")
            .arg(url.toLocalFile());
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        return QStringLiteral("'%1' nennt keinen Rechner.").arg(url.toString());
    return QStringLiteral(
               "Adressen der Art '%1:' werden nicht geladen, nur Web-Adressen (http, "
               "https).")
        .arg(url.scheme());
}
