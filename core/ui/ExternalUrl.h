#pragma once
// Hands an address to the desktop (the manual, the support download, a
// written spreadsheet). Tests replace it to see the address without
// opening anything.
#include <QString>
#include <QUrl>
#include <functional>

// True when the desktop opened the address, false when it could not.
using UrlOpener = std::function<bool(const QUrl&)>;
bool OpenExternalUrl(const QUrl& url);
UrlOpener SetUrlOpener(UrlOpener opener);  // returns the previous one

// How long the desktop's opener is given to say that it failed. An opener
// still running after that waits on the program it started (a browser in
// the foreground): it opened the address.
constexpr int kOpenerPatienceMs = 5000;

// Opens a file on this machine with the desktop's program for its kind;
// when that fails, shows `failure` followed by the file's full path, so
// the operator can open it by hand.
void OpenFileOrTellWhere(const QString& path, const QString& failure);
