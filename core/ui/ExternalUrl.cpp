#include "core/ui/ExternalUrl.h"

#include <QDesktopServices>

namespace {
UrlOpener& CurrentUrlOpener()
{
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}
}  // namespace

bool OpenExternalUrl(const QUrl& url)
{
    return CurrentUrlOpener() ? CurrentUrlOpener()(url) : false;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(CurrentUrlOpener());
    CurrentUrlOpener() = std::move(opener);
    return previous;
}
