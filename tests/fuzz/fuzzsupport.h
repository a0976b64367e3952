#pragma once
// What the fuzz targets share: Qt's application object made once, a scratch folder of
// the process's own, the "@@ NAME" list of named parts some targets read their input as,
// and a page callback that counts its references.

#include "oleauto.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>

// Every target calls its parser of outside input from here (libFuzzer's entry point;
// the replay program of the normal build calls the same function).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz
{

// A QCoreApplication for the life of the process (some code reads its name or posts
// deleteLater); made on the first call.
void ensureCoreApplication();

// A folder of this process's own under the temporary folder, removed at exit.
QString scratchDir();

// The input as a real QByteArray (zero-terminated, as every reply and file read is).
inline QByteArray inputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// The input as a JSON array of wire values, the form a page call's arguments take;
// false when it is not one (the input then tests nothing here).
bool wireValues(const uint8_t* data, size_t size, QJsonArray* values);

// Writes bytes to path; aborts when it cannot (the target would test nothing).
void writeFile(const QString& path, const QByteArray& bytes);

// A list of named parts: each part starts with a line "@@ NAME"; what comes before the
// first such line is a part named firstName (dropped when empty). Lets one text seed
// hold the files of a workbook or both INI files.
struct Part {
    QString name;
    QByteArray bytes;
};
QVector<Part> splitParts(const QByteArray& input, const QString& firstName);

// Stops the process with a message that names the broken promise: libFuzzer and the
// replay program report it as a finding.
[[noreturn]] void fail(const char* what, const QString& detail = QString());

// A page function as the plug-in sees one (IKJsCallback): it answers QueryInterface,
// counts live objects (a reference left over after an input is a finding) and turns
// the arguments of each call back into wire values, as the bridge would.
IUnknown* newCallback();
int liveCallbacks();
// The total length of the texts the callbacks were called with, so the work is not
// optimised away.
size_t callbackTextLength();

} // namespace fuzz
