#pragma once
// Hands an address to the desktop (the manual, the support download, a
// written spreadsheet). Tests replace it to see the address without
// opening anything.
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl&)>;
bool OpenExternalUrl(const QUrl& url);
UrlOpener SetUrlOpener(UrlOpener opener);  // returns the previous one
