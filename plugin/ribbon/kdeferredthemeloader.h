#pragma once
// The plug-in's theme file, registered with the host's drawing helper at once and read
// on the first look-up: nothing the first window draws asks for it, so start-up does
// not parse it.

#include "kthemeloader.h"

#include <memory>

namespace tmplhost
{

class KDeferredThemeLoader final : public IKThememLoader
{
    Q_DISABLE_COPY(KDeferredThemeLoader)

public:
    // path must exist; whether it is a usable theme shows on first use.
    explicit KDeferredThemeLoader(const QString& path);
    ~KDeferredThemeLoader() override;

    // Reads the file now if that has not happened yet; false when it was rejected.
    bool ensureLoaded() const;
    bool isLoaded() const { return m_state != State::Pending; }

    bool setupXml(const QString& path, const QStringList& list, bool replace) override;
    QString errorString() const override;
    QStringList skinNames() const override;
    bool lookup(const QString& skin, const QString& cls, const QString& prop, KThemeValueKind kind,
                QVariant* out) const override;
    bool hasClass(const QString& skin, const QString& cls) const override;

private:
    enum class State { Pending, Loaded, Rejected };

    QString m_path;
    mutable State m_state = State::Pending;
    mutable std::unique_ptr<KThemeLoader> m_loader;
    mutable QString m_error;
};

} // namespace tmplhost
