/*
 * Answers authorization lookups from two constant tables: a page method leads to a scope, and a
 * scope leads to its texts and event key. For example, getUserInfo gives scope.userInfo, whose
 * event key is "account". The text functions share one lookup and differ in the field they read
 * and in what they return for an unknown scope.
 */
#include "kauthtables.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QObject>

namespace opensdk
{

namespace
{

// Source texts; translated when looked up, so a translator installed later is used.
struct ScopeTexts {
    const char* label;
    const char* description;
    const char* title;
    const char* eventKey;
};

const QMap<QString, QString>& methodScopes()
{
    // Several methods may share a scope, so one consent covers them all: a grant for openCloudFile
    // also serves uploadFileToCloudDrive. A scope added here needs an entry in scopeTexts as well,
    // or it counts as unknown and has no description to show.
    static const QMap<QString, QString> table{
        {QStringLiteral("getUserInfo"), QStringLiteral("scope.userInfo")},
        {QStringLiteral("openCloudFile"), QStringLiteral("scope.cloudDrive")},
        {QStringLiteral("uploadFileToCloudDrive"), QStringLiteral("scope.cloudDrive")},
        {QStringLiteral("getLocalFileInfo"), QStringLiteral("scope.localFile")},
        {QStringLiteral("readLocalFile"), QStringLiteral("scope.localFile")},
    };
    return table;
}

const QHash<QString, ScopeTexts>& scopeTexts()
{
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools; its context must stay
    // "QObject" to match the QObject::tr calls below. Event keys are left unmarked, so they are
    // the same in every language.
    static const QHash<QString, ScopeTexts> table{
        {QStringLiteral("scope.userInfo"),
         {QT_TRANSLATE_NOOP("QObject", "userinfo"),
          QT_TRANSLATE_NOOP("QObject", "want to get your nickname,avatar,sex info"),
          QT_TRANSLATE_NOOP("QObject", "QEL basic user information"), "account"}},
        {QStringLiteral("scope.cloudDrive"),
         {QT_TRANSLATE_NOOP("QObject", "cloudDrive"),
          QT_TRANSLATE_NOOP("QObject", "want to access your cloudDrive"),
          QT_TRANSLATE_NOOP("QObject", "To store documents and user data"), "cloudDrive"}},
        {QStringLiteral("scope.localFile"),
         {QT_TRANSLATE_NOOP("QObject", "LocalFileAccess"),
          QT_TRANSLATE_NOOP("QObject", "To access your local files"),
          QT_TRANSLATE_NOOP("QObject", "File Access"), "localFile"}},
    };
    return table;
}

// Null for an unknown scope. Otherwise the pointer leads into a static table that never changes,
// so callers may use it without copying.
const ScopeTexts* textsOf(const QString& scope)
{
    const auto& table = scopeTexts();
    const auto it = table.constFind(scope);
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace

QString scopeOfMethod(const QString& method)
{
    // A missing key yields a default QString, which requestAuth takes as "no such method". The
    // match is case-sensitive.
    return methodScopes().value(method);
}

bool isKnownScope(const QString& scope)
{
    return textsOf(scope) != nullptr;
}

QString scopeLabel(const QString& scope)
{
    const ScopeTexts* t = textsOf(scope);
    // "undefined" marks a scope the lists leave out; it is never shown.
    return t ? QObject::tr(t->label) : QStringLiteral("undefined");
}

QString scopeDescription(const QString& scope)
{
    const ScopeTexts* t = textsOf(scope);
    return t ? QObject::tr(t->description) : QString();
}

QString scopeTitle(const QString& scope)
{
    const ScopeTexts* t = textsOf(scope);
    return t ? QObject::tr(t->title) : QString();
}

QString scopeEventKey(const QString& scope)
{
    const ScopeTexts* t = textsOf(scope);
    return t ? QString::fromLatin1(t->eventKey) : QString();
}

} // namespace opensdk
