/*
 * Parses skin files into nested hashes (skin, class, property) and answers property queries from
 * them. Loading has two phases: the XML is first read into a local set of skins, and only a file
 * that parsed without error is merged into the shared m_skins. Queries do not resolve inheritance
 * in advance; they build the list of fallback skins on each call and take the first match. A skin
 * may therefore name a parent that is loaded later.
 */
#include "kthemeloader.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

KThemeLoader::KThemeLoader(QObject* parent) : QObject(parent) {}

KThemeLoader::~KThemeLoader() = default;

QColor KThemeLoader::parseColor(const QString& text)
{
    const QString t = text.trimmed();
    // The fourth number is optional here, so the pattern alone accepts three or four numbers after
    // either prefix; the alpha check below ties the count to the prefix.
    static const QRegularExpression rgbRe(QStringLiteral(
        R"(^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(\d{1,3})\s*)?\)$)"));
    const QRegularExpressionMatch m = rgbRe.match(t);
    if (m.hasMatch()) {
        const bool hasAlpha = t.startsWith(QLatin1String("rgba"));
        // "rgb(1, 2, 3, 4)" and "rgba(1, 2, 3)" both match the pattern but give an invalid colour
        // here.
        if (hasAlpha != (m.capturedLength(4) > 0))
            return QColor();
        int v[4] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                    hasAlpha ? m.captured(4).toInt() : 255};
        // Three digits can reach 999, so "rgb(300, 0, 0)" has to be turned down here. Alpha uses
        // the same 0 to 255 scale.
        for (int c : v)
            if (c > 255)
                return QColor();
        return QColor(v[0], v[1], v[2], v[3]);
    }
    if (QColor::isValidColor(t))
        return QColor(t);
    return QColor();
}

namespace
{

// Builds the font in a local and stores it in *font only on success; on failure *error is set,
// which also ends the caller's parse loop.
bool parseFont(const QXmlStreamAttributes& a, QFont* font, QString* error)
{
    QFont f;
    const QString family = a.value(QLatin1String("family")).toString();
    if (!family.isEmpty())
        f.setFamily(family);
    bool ok = true;
    // pixelSize wins when both sizes are given, and pointSize is then not even checked. With
    // neither, the font keeps the default size.
    if (a.hasAttribute(QLatin1String("pixelSize"))) {
        const int px = a.value(QLatin1String("pixelSize")).toInt(&ok);
        if (!ok || px <= 0) {
            *error = QStringLiteral("bad pixelSize");
            return false;
        }
        f.setPixelSize(px);
    } else if (a.hasAttribute(QLatin1String("pointSize"))) {
        const double pt = a.value(QLatin1String("pointSize")).toDouble(&ok);
        if (!ok || pt <= 0) {
            *error = QStringLiteral("bad pointSize");
            return false;
        }
        f.setPointSizeF(pt);
    }
    const QString weight = a.value(QLatin1String("weight")).toString();
    if (weight == QLatin1String("bold"))
        f.setBold(true);
    else if (weight == QLatin1String("normal") || weight.isEmpty())
        f.setBold(false);
    else {
        // Numbers use the 0 to 99 scale of QFont::setWeight in Qt 5, where bold is 75; a CSS
        // weight such as "700" is an error.
        const int w = weight.toInt(&ok);
        if (!ok || w < 0 || w > 99) {
            *error = QStringLiteral("bad weight");
            return false;
        }
        f.setWeight(w);
    }
    // Only the exact text "true" turns italics on; a missing attribute or "1" leaves them off.
    f.setItalic(a.value(QLatin1String("italic")) == QLatin1String("true"));
    *font = f;
    return true;
}

} // namespace

bool KThemeLoader::setupXml(const QString& path, const QStringList& list, bool replace)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }

    // Everything is collected here first, so that an error halfway through the file leaves m_skins
    // as it was.
    QHash<QString, Skin> skins;
    QXmlStreamReader xml(&file);
    QString error;
    // These point into the hashes being filled and mark the open elements. A new skin is inserted
    // only while skin is null, and a new class only while cls is null, so no insertion happens in
    // a hash that one of them points into.
    Skin* skin = nullptr;
    ThemeClass* cls = nullptr;
    bool sawRoot = false;

    while (!xml.atEnd() && error.isEmpty()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("class"))
                cls = nullptr;
            else if (xml.name() == QLatin1String("skin"))
                skin = nullptr;
            // Closing tags of colours, fonts, hints and the root need no action.
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef tag = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (!sawRoot) {
            if (tag != QLatin1String("kuip")) {
                error = QStringLiteral("root element is not <kuip>");
                break;
            }
            sawRoot = true;
        } else if (tag == QLatin1String("skin") && !skin) {
            const QString name = a.value(QLatin1String("name")).toString();
            if (name.isEmpty()) {
                error = QStringLiteral("<skin> without a name");
                break;
            }
            // A name seen earlier in the same file reopens that entry: its classes are added to,
            // while the inherits value is replaced.
            skin = &skins[name];
            skin->inherits = a.value(QLatin1String("inherits")).toString();
        } else if (tag == QLatin1String("class") && skin && !cls) {
            const QString name = a.value(QLatin1String("name")).toString();
            if (name.isEmpty()) {
                error = QStringLiteral("<class> without a name");
                break;
            }
            cls = &skin->classes[name];
        } else if (cls && (tag == QLatin1String("color") || tag == QLatin1String("font") ||
                           tag == QLatin1String("hint"))) {
            const QString prop = a.value(QLatin1String("prop")).toString();
            if (prop.isEmpty()) {
                error = QStringLiteral("<%1> without a prop").arg(tag.toString());
                break;
            }
            if (tag == QLatin1String("color")) {
                const QColor c = parseColor(a.value(QLatin1String("value")).toString());
                if (!c.isValid()) {
                    error = QStringLiteral("bad colour for %1").arg(prop);
                    break;
                }
                // A property repeated within a class keeps its last value. Colours, fonts and
                // hints have separate tables, so one name can be used in all three.
                cls->colors.insert(prop, c);
            } else if (tag == QLatin1String("font")) {
                QFont f;
                if (!parseFont(a, &f, &error))
                    break;
                cls->fonts.insert(prop, f);
            } else {
                cls->hints.insert(prop, a.value(QLatin1String("value")).toString());
            }
        } else {
            // Setting error is enough to stop, since the loop condition tests it. Elements in the
            // wrong place, such as a class outside a skin or a skin within a skin, end up here.
            error = QStringLiteral("unexpected <%1>").arg(tag.toString());
        }
    }
    // Malformed XML ends the loop through atEnd() without setting error, so the reader's own
    // message is fetched here.
    if (error.isEmpty() && xml.hasError())
        error = xml.errorString();
    if (error.isEmpty() && !sawRoot)
        error = QStringLiteral("empty file");
    if (!error.isEmpty()) {
        m_error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(error);
        return false;
    }

    // Clearing waits until the file has parsed completely. The old skins go even if list then
    // selects nothing from the new file.
    if (replace)
        m_skins.clear();
    for (auto it = skins.begin(); it != skins.end(); ++it) {
        if (!list.isEmpty() && !list.contains(it.key()))
            continue;
        Skin& target = m_skins[it.key()];
        // A file that extends a loaded skin can leave out inherits; the parent set earlier then
        // stays.
        if (!it->inherits.isEmpty())
            target.inherits = it->inherits;
        // The merge works property by property: a new file that sets only "background" in a class
        // leaves that class's other colours, fonts and hints in place.
        for (auto c = it->classes.begin(); c != it->classes.end(); ++c) {
            ThemeClass& tc = target.classes[c.key()];
            for (auto v = c->colors.begin(); v != c->colors.end(); ++v)
                tc.colors.insert(v.key(), v.value());
            for (auto v = c->fonts.begin(); v != c->fonts.end(); ++v)
                tc.fonts.insert(v.key(), v.value());
            for (auto v = c->hints.begin(); v != c->hints.end(); ++v)
                tc.hints.insert(v.key(), v.value());
        }
    }
    m_error.clear();
    return true;
}

QStringList KThemeLoader::skinNames() const
{
    // QHash has no fixed key order, so sorting makes the result repeatable.
    QStringList names = m_skins.keys();
    names.sort();
    return names;
}

// Gives the skins to search, nearest first and without duplicates. For "blue_dark" with no parent
// the result is blue_dark, dark, default. Names need not be loaded: an unknown skin has an empty
// parent, and the callers skip it.
QStringList KThemeLoader::skinChain(const QString& skin) const
{
    QStringList chain;
    QString s = skin;
    // Inheritance may loop in a hand-written file; stop at the first repeat.
    while (!s.isEmpty() && !chain.contains(s)) {
        chain.append(s);
        s = m_skins.value(s).inherits;
    }
    // Only the name asked for is tested for the suffix, not its ancestors. The two names appended
    // from here on are added alone, without following their own parents.
    if (skin.endsWith(QLatin1String("_dark")) && !chain.contains(QLatin1String("dark")))
        chain.append(QStringLiteral("dark"));
    if (!chain.contains(QLatin1String("default")))
        chain.append(QStringLiteral("default"));
    return chain;
}

// Falls back for each property separately: a skin that has the class but not the property passes
// the search on. *out is written only on a match, and a null out turns the call into a test for
// existence.
bool KThemeLoader::lookup(const QString& skin, const QString& cls, const QString& prop,
                          KThemeValueKind kind, QVariant* out) const
{
    for (const QString& s : skinChain(skin)) {
        const auto sk = m_skins.constFind(s);
        if (sk == m_skins.cend())
            continue;
        const auto c = sk->classes.constFind(cls);
        if (c == sk->classes.cend())
            continue;
        switch (kind) {
        case KThemeValueKind::Color: {
            const auto v = c->colors.constFind(prop);
            if (v != c->colors.cend()) {
                if (out)
                    *out = QVariant::fromValue(*v);
                return true;
            }
            // Leaves only the switch, so the loop goes on to the next skin.
            break;
        }
        case KThemeValueKind::Font: {
            const auto v = c->fonts.constFind(prop);
            if (v != c->fonts.cend()) {
                if (out)
                    *out = QVariant::fromValue(*v);
                return true;
            }
            break;
        }
        case KThemeValueKind::Hint: {
            const auto v = c->hints.constFind(prop);
            if (v != c->hints.cend()) {
                if (out)
                    *out = *v;
                return true;
            }
            break;
        }
        }
    }
    return false;
}

// A class element without any properties counts too, so a true result does not promise that a
// lookup in that class succeeds.
bool KThemeLoader::hasClass(const QString& skin, const QString& cls) const
{
    for (const QString& s : skinChain(skin)) {
        const auto sk = m_skins.constFind(s);
        if (sk != m_skins.cend() && sk->classes.contains(cls))
            return true;
    }
    return false;
}
