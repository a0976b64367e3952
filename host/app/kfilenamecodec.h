#pragma once
// File names are bytes, not always UTF-8 ones. Qt decodes argv and encodes every file
// name with the locale's codec, and its UTF-8 codec turns a byte that is not UTF-8
// into U+FFFD, so such a file could never be opened. This codec is UTF-8 that keeps
// each such byte as a lone surrogate (U+DC80 to U+DCFF) and gives it back unchanged,
// so a name round-trips from the command line or a script to the file system.

#include <QByteArray>
#include <QString>
#include <QTextCodec>

class KFileNameCodec final : public QTextCodec
{
public:
    // Becomes the locale's codec when that is UTF-8 (or plain ASCII); other locales'
    // codecs already map every byte. Before arguments or file names are decoded.
    static void install();

    // The same decoding and encoding, whatever the locale.
    static QString decode(const QByteArray& bytes);
    static QByteArray encode(const QString& text);
    // The text as it is shown: every kept byte becomes U+FFFD.
    static QString displayText(const QString& text);

    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override;
    QByteArray convertFromUnicode(const QChar* in, int length,
                                  ConverterState* state) const override;

private:
    KFileNameCodec() = default;
    static KFileNameCodec* instance();
};
