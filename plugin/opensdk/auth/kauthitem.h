#pragma once
// One grant record of the current app for one user: a scope and whether it is granted.
// Kept by value, so a copied list is independent of the manager's.

#include <QList>
#include <QString>
#include <QtGlobal>

struct AuthItem {
    QString scope;
    qint32 state = 0; // 1 granted, 0 not granted
};

using AuthList = QList<AuthItem>;
