/*
 * Produces pseudo-random JSON texts for comparing JSON readers and writers. document() chooses a
 * shape and value() fills it, calling itself through array() and object() until only strings,
 * numbers and literals are left; all of them append to one buffer. Strings, numbers and white
 * space are written as raw text, never through a JSON library, so forms that a library would not
 * write get in as well. The output is therefore not always strict JSON: it can hold comments, bare
 * control characters and broken UTF-8. One generator feeds everything, so the same seed and the
 * same calls give the same texts.
 */
#pragma once
// Seeded JSON texts that go where readers and writers of JSON go wrong: deep nesting,
// 64-bit and out-of-range integers, doubles that need all 17 digits, escapes, raw and
// broken UTF-8, keys that sort differently as UTF-8 and UTF-16, duplicate keys, NUL
// bytes, empty containers, white space of every kind.

#include <QByteArray>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <cstring>

class DocumentMaker
{
public:
    explicit DocumentMaker(quint32 seed) : m_rng(seed) {}

    QByteArray document()
    {
        QByteArray out;
        // Six in ten texts are wrapped like an answer of the service, three are a bare value of
        // any type, one is a deep chain.
        const int shape = int(m_rng.bounded(10));
        if (shape < 6) {
            out = "{\"code\":0,\"msg\":\"success\",\"data\":";
            value(out, 0);
            out += '}';
        } else if (shape < 9) {
            value(out, 0);
        } else {
            deepChain(out);
        }
        // One text in forty gets a NUL at any position, the very start and end included, and more
        // JSON behind it. A reader that measures with strlen() stops at the NUL, one that goes by
        // size() sees the tail, so a mix-up between the two shows.
        if (m_rng.bounded(40) == 0) {
            // The service's text ends at a NUL.
            out.insert(int(m_rng.bounded(out.size() + 1)), '\0');
            out += "{\"after\":\"nul\"}";
        }
        return out;
    }

    // A double of any bit pattern, or one of the edges.
    double anyDouble()
    {
        // Zero with both signs, the ends of the normal and subnormal ranges, a whole number past
        // 2^53, and values around the points where number formats change to an exponent: %g prints
        // 0.0001 as it is but 0.00001 as 1e-05.
        static const double edges[] = {0.0,
                                       -0.0,
                                       5e-324,
                                       -2.2250738585072014e-308,
                                       1.7976931348623157e308,
                                       9007199254740993.0,
                                       0.1,
                                       1e21,
                                       1e-7,
                                       123456789012345680.0,
                                       1e15,
                                       1e16,
                                       100000.0,
                                       1000000.0,
                                       0.0001,
                                       0.00001};
        const quint32 pick = m_rng.bounded(8);
        // Of eight picks one is an edge, three are raw bit patterns, two are short decimals and
        // two are fractions of any scale.
        if (pick == 0)
            return edges[m_rng.bounded(int(sizeof edges / sizeof *edges))];
        if (pick < 4) {
            double d;
            // Patterns with all exponent bits set are infinity or NaN, which JSON can't express,
            // so they are drawn again.
            do {
                const quint64 bits = m_rng.generate64();
                // Copying the bytes is the defined way to see an integer's bits as a double.
                std::memcpy(&d, &bits, sizeof d);
            } while (!std::isfinite(d));
            return d;
        }
        // A whole number from -1000000 to 999999, scaled by 10^-20 up to 10^19.
        if (pick < 6) {
            // Prices and volumes: few digits, any scale.
            return double(qint64(m_rng.bounded(2000000)) - 1000000) *
                   std::pow(10.0, int(m_rng.bounded(40)) - 20);
        }
        return (m_rng.generateDouble() - 0.5) * std::pow(10.0, int(m_rng.bounded(60)) - 30);
    }

private:
    // Called around values and keys. Twenty of twenty-four draws add nothing. The line comment
    // must bring its newline, or it would swallow the rest of the text.
    void space(QByteArray& out)
    {
        switch (m_rng.bounded(24)) {
        case 0:
            out += ' ';
            break;
        case 1:
            out += "\n\t ";
            break;
        case 2:
            out += "/* c */";
            break;
        case 3:
            out += "// line\n";
            break;
        default:
            break;
        }
    }

    void value(QByteArray& out, int depth)
    {
        space(out);
        // Below depth 6 the draw ends at 60, which leaves strings, numbers and literals only. This
        // is what ends the recursion: starting at depth 0, at most seven containers stand inside
        // each other. Otherwise four in ten values are containers.
        const int kind = int(m_rng.bounded(depth > 6 ? 60 : 100));
        if (kind < 30)
            string(out);
        else if (kind < 42)
            integer(out);
        else if (kind < 54)
            real(out);
        else if (kind < 60)
            out += (const char* const[]){"true", "false", "null"}[m_rng.bounded(3)];
        else if (kind < 80)
            array(out, depth + 1);
        else
            object(out, depth + 1);
        space(out);
    }

    void array(QByteArray& out, int depth)
    {
        out += '[';
        // One time in four the bound is 1, so n is 0; else n runs from 0 to 6. Together 5 in 14
        // containers are empty, far more than an even draw would give.
        const int n = int(m_rng.bounded(m_rng.bounded(4) == 0 ? 1 : 7));
        for (int i = 0; i < n; ++i) {
            if (i)
                out += ',';
            value(out, depth);
        }
        out += ']';
    }

    void object(QByteArray& out, int depth)
    {
        out += '{';
        const int n = int(m_rng.bounded(m_rng.bounded(4) == 0 ? 1 : 7));
        // The last key as written, quotes and escapes included, so a repeat is the same byte for
        // byte. The first member has nothing to repeat.
        QByteArray previous;
        for (int i = 0; i < n; ++i) {
            if (i)
                out += ',';
            space(out);
            // Now and then the same key again: the later value counts.
            const QByteArray key = (i && m_rng.bounded(8) == 0) ? previous : stringText();
            previous = key;
            out += key;
            space(out);
            out += ':';
            value(out, depth);
        }
        out += '}';
    }

    void deepChain(QByteArray& out)
    {
        // From 50 to 899 levels, far beyond what value() reaches, to try the recursion of readers
        // and writers.
        const int depth = 50 + int(m_rng.bounded(850));
        // Collects the closing brackets in front of each other, so the innermost comes first:
        // after [ and {"k": it holds }].
        QByteArray close;
        for (int i = 0; i < depth; ++i) {
            if (m_rng.bounded(2)) {
                out += '[';
                close.prepend(']');
            } else {
                out += "{\"k\":";
                close.prepend('}');
            }
        }
        out += m_rng.bounded(2) ? "[]" : "{}";
        out += close;
    }

    void integer(QByteArray& out)
    {
        // The limits of signed and unsigned 64-bit numbers, each with the first number beyond:
        // 9223372036854775808 still fits unsigned, 18446744073709551616 fits neither.
        static const char* const edges[] = {"0",
                                            "-0",
                                            "9223372036854775807",
                                            "-9223372036854775808",
                                            "9223372036854775808",
                                            "18446744073709551615",
                                            "18446744073709551616",
                                            "-9223372036854775809",
                                            "9007199254740993",
                                            "123456789012345678901234567890",
                                            "-1"};
        switch (m_rng.bounded(4)) {
        case 0:
            out += edges[m_rng.bounded(int(sizeof edges / sizeof *edges))];
            break;
        case 1:
            out += QByteArray::number(qint64(m_rng.generate64()));
            break;
        case 2:
            out += QByteArray::number(quint64(m_rng.generate64()));
            break;
        default:
            out += QByteArray::number(qint64(m_rng.bounded(200001)) - 100000);
            break;
        }
    }

    void real(QByteArray& out)
    {
        // Spellings a writer would hardly choose itself, such as 0e0 or a capital E, and 1e400,
        // which is too large for a double.
        static const char* const texts[] = {"1.0",   "-0.0",   "0e0",    "1E+300",    "2.5E-310",
                                            "1e400", "-1e400", "0.1e-5", "123.456e2", "7.85",
                                            "1e-7",  "1e21",   "1.5E15", "3.0e0"};
        if (m_rng.bounded(3) == 0) {
            out += texts[m_rng.bounded(int(sizeof texts / sizeof *texts))];
            return;
        }
        const double d = anyDouble();
        char text[40];
        // 17 digits bring back the same double, 15 may land on a neighbour. The longest result has
        // 24 characters, so the buffer is ample.
        std::snprintf(text, sizeof text, m_rng.bounded(2) ? "%.17g" : "%.15g", d);
        out += text;
        // jsoncpp reads a number without a point or exponent as a whole number.
        if (!std::strpbrk(text, ".eEn"))
            out += ".0";
    }

    // Returns the text with its quotes, for keys and values alike.
    QByteArray stringText()
    {
        static const char* const pieces[] = {
            // escapes
            "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r", "\\u0000", "\\u001f",
            "\\u00e9", "\\u4e2d", "\\ud83d\\ude00", "\\uFEFF", "\\uffff", "\\ue000", "\\udc00",
            "\\u007f",
            // text as it comes
            "浦江发展银行", "é", "😀", "\xef\xbb\xbf", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
            "\xee\x80\x80", "\xf0\x9f\x98\x80", "\x7f", "\x01", "\t",
            // bytes that are not UTF-8
            "\xff", "\xc3", "\xe4\xb8", "\xed\xa0\x80", "\xc0\x80", "\xf5\x80\x80\x80", "\x80",
            "\xf0\x9f\x98",
            // plain
            "a", "b", "close", "2025-03-04", " ", "Z", "_", "0", "~"};
        QByteArray s = "\"";
        const int n = int(m_rng.bounded(m_rng.bounded(5) == 0 ? 1 : 6));
        for (int i = 0; i < n; ++i) {
            if (m_rng.bounded(3) == 0) {
                const int len = 1 + int(m_rng.bounded(12));
                for (int k = 0; k < len; ++k)
                    s += char('a' + m_rng.bounded(26));
            } else {
                s += pieces[m_rng.bounded(int(sizeof pieces / sizeof *pieces))];
            }
        }
        s += '"';
        return s;
    }

    void string(QByteArray& out) { out += stringText(); }

    // Each draw moves it on, so adding, removing or reordering a draw anywhere changes the texts a
    // seed stands for.
    QRandomGenerator m_rng;
};
