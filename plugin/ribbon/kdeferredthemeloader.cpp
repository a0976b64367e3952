/*
 * Puts off parsing a theme file until a look-up, an error query or a further setupXml() needs it.
 * The first such call moves m_state out of Pending for good. Loaded implies a non-null m_loader,
 * which the look-ups rely on when they dereference it.
 */
#include "ribbon/kdeferredthemeloader.h"

namespace tmplhost
{

KDeferredThemeLoader::KDeferredThemeLoader(const QString& path) : m_path(path) {}

KDeferredThemeLoader::~KDeferredThemeLoader() = default;

bool KDeferredThemeLoader::ensureLoaded() const
{
    if (m_state == State::Pending) {
        // The host's drawing helper runs on the GUI thread only, and so does this.
        auto loader = std::make_unique<KThemeLoader>();
        if (loader->setupXml(m_path, QStringList(), false)) {
            m_loader = std::move(loader);
            m_state = State::Loaded;
        } else {
            // The rejected loader is dropped on return, so its message is saved here;
            // ensureLoaded() does not try the file again.
            m_error = loader->errorString();
            m_state = State::Rejected;
        }
    }
    return m_state == State::Loaded;
}

bool KDeferredThemeLoader::setupXml(const QString& path, const QStringList& list, bool replace)
{
    // The file from the constructor goes first, so path is applied on top of it. If that file was
    // rejected, a successful path still moves the state to Loaded and look-ups start to answer.
    ensureLoaded();
    if (!m_loader)
        m_loader = std::make_unique<KThemeLoader>();
    const bool ok = m_loader->setupXml(path, list, replace);
    if (ok)
        m_state = State::Loaded;
    return ok;
}

QString KDeferredThemeLoader::errorString() const
{
    ensureLoaded();
    return m_loader ? m_loader->errorString() : m_error;
}

QStringList KDeferredThemeLoader::skinNames() const
{
    return ensureLoaded() ? m_loader->skinNames() : QStringList();
}

bool KDeferredThemeLoader::lookup(const QString& skin, const QString& cls, const QString& prop,
                                  KThemeValueKind kind, QVariant* out) const
{
    return ensureLoaded() && m_loader->lookup(skin, cls, prop, kind, out);
}

bool KDeferredThemeLoader::hasClass(const QString& skin, const QString& cls) const
{
    return ensureLoaded() && m_loader->hasClass(skin, cls);
}

} // namespace tmplhost
