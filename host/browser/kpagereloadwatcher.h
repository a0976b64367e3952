#pragma once
// Reloads a page shown from a local file, in place, when a file of its folder changes:
// the folder (files added, removed, renamed) and each of its files (saved). Editors save
// by writing a new file and renaming it over the old, which ends a file's watch, so
// watches are renewed on every change. Changes that follow each other within kSettleMs
// make one reload. Hidden files and backups ("~") do not count: editors keep their swap
// and lock files there.

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QWebEnginePage;

class KPageReloadWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KPageReloadWatcher)

public:
    // A child of page; follows the page's address.
    explicit KPageReloadWatcher(QWebEnginePage* page);

    static constexpr int kSettleMs = 200;
    // A folder that keeps changing still reloads this often.
    static constexpr int kMaxDelayMs = 2000;
    // Files watched at most (a page in a large folder must not take every watch).
    static constexpr int kMaxFiles = 500;

    QString folder() const { return m_folder; }

signals:
    // Just before the page reloads.
    void reloading();

private:
    void follow(const QUrl& url);
    void watchFiles();
    QStringList visibleFiles() const;
    void onFileChanged(const QString& path);
    void onFolderChanged();
    void changed();
    void reload();

    QWebEnginePage* m_page;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_deadline;
    QString m_folder;
    QStringList m_listing;
};
