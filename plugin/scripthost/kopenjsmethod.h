#pragma once
// The methods of the page object "OpenPlatform", in one table: each method's name and id
// as pages and the host's script layer know them, the kinds of its arguments, and the
// handler a call goes to once its arguments have been checked against them. The
// template declares the table to the host; the page object dispatches by it.

#include "kjsextension.h"

#include <QString>

#include <cstdint>

namespace tmplhost
{

class KOpenJSApi;

// The ids the host's script layer calls "invoke" with. 5 and 6 are not used.
enum class KOpenJSMethodId : int32_t {
    GetUserInfoAsync = 0,
    IsLogin = 1,
    Login = 2,
    CreateTaskPane = 3,
    OpenWebUrl = 4,
    GetSystemInfo = 7,
    OnThemeChange = 8,
    OffThemeChange = 9,
    IsDataStoreLogined = 10,
    LoginDataStore = 11,
    GetDataStoreFuncs = 12,
    SearchDataStore = 13,
    GetDataStorePrivilegeInfo = 14,
    GetDataStoreFuncsData = 15,
    GetDataStoreFuncsDataByTime = 16,
};

// What one argument of a method must be. A text is a string, or a number or boolean by
// its text; a whole number is read as best it can be (never refused); a callback is a
// page function.
enum class KPageArg : uint8_t { Text, Integer, Callback };

constexpr int kMaxPageArgs = 6;

// A call whose arguments matched its method's kinds, read once.
class KOpenJSCall
{
public:
    KOpenJSCall(IKJsArgumentList* args, IKJsResultSink* result) : m_args(args), m_result(result) {}

    const QString& text(int i) const { return m_texts[i]; }
    int32_t integer(int i) const { return m_integers[i]; }
    const VARIANT* callback(int i) const { return m_args->at(i); }
    IKJsResultSink* result() const { return m_result; }

    // Reads argument i as kind; false when it is not one (the call is then dropped).
    bool read(int i, KPageArg kind);

private:
    IKJsArgumentList* m_args;
    IKJsResultSink* m_result;
    QString m_texts[kMaxPageArgs];
    int32_t m_integers[kMaxPageArgs] = {};
};

struct KOpenJSMethod {
    const char16_t* name;
    KOpenJSMethodId id;
    int paramCount;
    KPageArg params[kMaxPageArgs];
    void (KOpenJSApi::*handler)(const KOpenJSCall& call);

    // The kind the host's script layer is told: KJS_PARAM_CALLBACK or KJS_PARAM_VALUE.
    int declaredKind(int i) const
    {
        return params[i] == KPageArg::Callback ? KJS_PARAM_CALLBACK : KJS_PARAM_VALUE;
    }
};

} // namespace tmplhost
