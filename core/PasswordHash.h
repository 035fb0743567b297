#pragma once
// Operator passwords are kept as salted hashes. A row that still holds a
// clear-text password is recognised and rehashed after its next logon.
#include <QString>

QString HashPassword(const QString& plain);
bool IsPasswordHash(const QString& stored);
// True when plain matches stored, whether stored is a hash or old clear text.
bool VerifyPassword(const QString& plain, const QString& stored);
