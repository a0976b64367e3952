#include "khostconfig.h"

#include "kterminaltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KHostConfig
{

QString configDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dir = base + QStringLiteral("/sheetapp");
    // Permissions are narrowed only on creation; a directory that already exists keeps the mode it
    // has.
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString filePath(const QString& fileName)
{
    return configDir() + QLatin1Char('/') + fileName;
}

bool isRegularOrAbsent(const QString& path);

namespace
{

// Only what the configuration names is opened this way, so a file is refused at once,
// without blocking, when it is not a regular one.
int openRegular(const QString& path, int flags, QString* error)
{
    // Checked before opening because merely opening a device or pipe can have effects.
    if (!isRegularOrAbsent(path)) {
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    // O_NONBLOCK covers a pipe that takes the path's place after the check. The mode 0600 matters
    // only when flags contain O_CREAT and the file is new.
    const int fd =
        ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat st;
    // Asks about the descriptor, not the path, so the answer holds even if the path was replaced
    // in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        ::close(fd);
        return -1;
    }
    // Regular files never block; later reads and writes are ordinary ones.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void warnOnce(const QString& path, const char* why)
{
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(path))
        return;
    warned.insert(path);
    qWarning("sheetapp: %s %s", kterminal::printable(QDir::toNativeSeparators(path)).constData(),
             why);
}

} // namespace

bool isRegularOrAbsent(const QString& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file passes and a dangling one counts as absent.
    // Other errors, such as a denied directory, count as not regular.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(st.st_mode);
}

QString settingsPath(const QString& path)
{
    if (isRegularOrAbsent(path))
        return path;
    warnOnce(path, "is not a regular file; its settings are ignored and none are saved");
    return QString();
}

std::unique_ptr<QSettings> open(const QString& fileName)
{
    return std::make_unique<QSettings>(settingsPath(filePath(fileName)), QSettings::IniFormat);
}

bool readRegularFile(const QString& path, qint64 maxSize, QByteArray* data, QString* error)
{
    QString why;
    const int fd = openRegular(path, O_RDONLY, &why);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile takes over the descriptor only when its open succeeds; until then it must be
        // closed here.
        if (fd >= 0) {
            why = file.errorString();
            ::close(fd);
        }
        if (error)
            *error = why;
        return false;
    }
    if (file.size() > maxSize) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(maxSize);
        return false;
    }
    // Asks for one byte beyond the limit to notice a file that grew after the size check or
    // reports a size of 0: with maxSize 100, getting 101 bytes means refusal. The caller's data is
    // assigned only on success.
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize || file.error() != QFileDevice::NoError) {
        if (error)
            *error = bytes.size() > maxSize ? QStringLiteral("larger than %1 bytes").arg(maxSize)
                                            : file.errorString();
        return false;
    }
    *data = bytes;
    return true;
}

bool openRegularForAppend(const QString& path, QFile* file, QString* error)
{
    QString why;
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, &why);
    if (fd >= 0 &&
        file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0) {
        why = file->errorString();
        ::close(fd);
    }
    if (error)
        *error = why;
    return false;
}

QList<QSslCertificate> certificatesFromFile(const QString& path)
{
    // A CA bundle is a few hundred kilobytes; more is not a CA file.
    constexpr qint64 kMaxCaFileSize = 16 * 1024 * 1024;
    QByteArray pem;
    QString why;
    if (!readRegularFile(path, kMaxCaFileSize, &pem, &why)) {
        warnOnce(path,
                 kterminal::printable(QStringLiteral("(network/ca_file) cannot be read: ") + why)
                     .constData());
        return {};
    }
    return QSslCertificate::fromData(pem, QSsl::Pem);
}

namespace
{

// Keys and values QSettings writes as they are, so the text edit reads back the same.
bool isPlainKey(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // QSettings gives the General group a special meaning, and it would percent-encode a space in
    // a key, so "ca_file" passes and "ca file" does not.
    return plain.match(text).hasMatch() &&
           text.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0;
}

bool isPlainValue(const QString& text)
{
    // Commas, quotes, semicolons and backslashes are left out because QSettings gives them a
    // meaning; "a,b" would read back as a list. An empty value passes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/+{}-]*$"));
    return plain.match(text).hasMatch();
}

struct Edit {
    QByteArray text;  // the file's new text
    QString existing; // the key's value, when it had one
};

// The file's text with group/name set to value. Lines are kept as they are, line ends
// included; the key is replaced where it stands or added at the end of its group.
Edit editIni(const QByteArray& old, const QString& group, const QString& name, const QString& value)
{
    QList<QByteArray> lines;
    for (int from = 0; from < old.size();) {
        int end = old.indexOf('\n', from);
        end = end < 0 ? old.size() : end + 1;
        lines << old.mid(from, end - from);
        from = end;
    }
    const QByteArray eol = old.contains("\r\n") ? "\r\n" : "\n";
    const QByteArray header = '[' + group.toLatin1() + ']';
    const QByteArray entry = name.toLatin1() + '=' + value.toLatin1();
    Edit edit;
    bool inGroup = false;
    int groupEnd = -1; // after the last non-blank line of the first such group
    QList<int> found;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // A group header as QSettings reads one: the name up to the first ']' (a comment
        // after it is ignored), or the rest of the line.
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            inGroup = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed() ==
                      header.mid(1, header.size() - 2);
            if (inGroup && groupEnd < 0)
                groupEnd = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        if (!line.isEmpty() && groupEnd >= 0 && found.isEmpty())
            groupEnd = i + 1;
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == name.toLatin1()) {
            found << i;
            QByteArray v = line.mid(eq + 1).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            if (!v.isEmpty())
                edit.existing = QString::fromUtf8(v);
        }
    }
    auto ending = [&](int i) {
        const QByteArray& l = lines.at(i);
        return l.endsWith("\r\n") ? QByteArray("\r\n") : l.endsWith('\n') ? QByteArray("\n") : eol;
    };
    if (!found.isEmpty()) {
        for (int i : found)
            lines[i] = entry + ending(i);
    } else if (groupEnd >= 0) {
        if (!lines.at(groupEnd - 1).endsWith('\n'))
            lines[groupEnd - 1] += eol;
        lines.insert(groupEnd, entry + eol);
    } else {
        if (!lines.isEmpty() && !lines.last().endsWith('\n'))
            lines.last() += eol;
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << eol;
        lines << header + eol << entry + eol;
    }
    for (const QByteArray& l : lines)
        edit.text += l;
    return edit;
}

// Edits the file under QSettings' own lock; with keepExisting a value already there
// stays and is answered.
bool editInPlace(const QString& fileName, const QString& key, QString* value, bool keepExisting,
                 QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Splits at the first slash: "network/ca_file" gives "network" and "ca_file". A further slash
    // stays in the name, which isPlainKey then refuses.
    const int slash = key.indexOf(QLatin1Char('/'));
    const QString group = key.left(slash);
    const QString name = key.mid(slash + 1);
    if (slash <= 0 || !isPlainKey(group) || !isPlainKey(name) || !isPlainValue(*value))
        return fail(QStringLiteral("%1 cannot be written as plain text").arg(key));
    const QString path = filePath(fileName);
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to ten seconds. The lock is held from the read to the commit, so programs that
    // honour it cannot lose each other's changes.
    if (!lock.tryLock(10000))
        return fail(QStringLiteral("%1 is locked by another program").arg(path));
    QByteArray old;
    if (!isRegularOrAbsent(path))
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    QString why;
    // An absent file leaves old empty and is created below; an unreadable one must fail here, or
    // the commit would replace it with just this key.
    if (QFileInfo::exists(path) && !readRegularFile(path, 16 * 1024 * 1024, &old, &why))
        return fail(QStringLiteral("%1 cannot be read: %2").arg(path, why));
    const Edit edit = editIni(old, group, name, *value);
    if (keepExisting && !edit.existing.isEmpty()) {
        *value = edit.existing;
        return true;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString()));
    // Set on the temporary file before any text goes in, so the contents do not appear under wider
    // permissions. A failed write makes commit() fail and leaves the old file in place.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(edit.text);
    if (!out.commit())
        return fail(QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString()));
    return true;
}

} // namespace

bool setValueInPlace(const QString& fileName, const QString& key, const QString& value,
                     QString* error)
{
    QString v = value;
    return editInPlace(fileName, key, &v, false, error);
}

QString valueOrSetInPlace(const QString& fileName, const QString& key,
                          const std::function<QString()>& make, QString* error)
{
    QString value = open(fileName)->value(key).toString();
    if (!value.isEmpty())
        return value;
    value = make();
    // Another process may have stored a value since the read above. If two processes make "k1" and
    // "k2" and the first gets the lock, the second finds "k1" under the lock and returns it,
    // dropping its own.
    return editInPlace(fileName, key, &value, true, error) ? value : QString();
}

void setValue(const QString& fileName, const QString& key, const QVariant& value)
{
    {
        auto settings = open(fileName);
        settings->setValue(key, value);
        // The file must be written before its permissions are set, since the first save may be
        // what creates it.
        settings->sync();
    }
    restrictToOwner(filePath(fileName));
}

void restrictToOwner(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool warnIfReadableByOthers(const QString& path)
{
    const QFileInfo info(path);
    // A pipe or device in its place is never read (settingsPath says so once).
    if (!info.exists() || !info.isFile())
        return false;
    const auto perms = info.permissions();
    const bool open = perms & (QFile::ReadGroup | QFile::ReadOther);
    if (open)
        qWarning("sheetapp: %s holds secrets but can be read by other users; run chmod 600 on it",
                 kterminal::printable(QDir::toNativeSeparators(path)).constData());
    return open;
}

} // namespace KHostConfig
