#pragma once
// The host's script-extension layer, as extensions see it: an extension declares the
// methods of one page object (IJSExtentionTemplateHandler) and executes them
// (IJSExtentionObjectHandler); the browser bridges page calls to it. Header-only and
// free of Qt so that every host library and the plug-in can include it.

#include "oleauto.h"

#include <cstdint>

// {978A7F76-469C-47C4-A13A-E390E20F2670}
inline constexpr IID IID_IJSExtentionTemplateHandler = {
    0x978A7F76, 0x469C, 0x47C4, {0xA1, 0x3A, 0xE3, 0x90, 0xE2, 0x0F, 0x26, 0x70}};
// {C1D3BCE2-EECC-4D82-9D9E-BD6CE6DDFC8C}
inline constexpr IID IID_IJSExtentionObjectHandler = {
    0xC1D3BCE2, 0xEECC, 0x4D82, {0x9D, 0x9E, 0xBD, 0x6C, 0xE6, 0xDD, 0xFC, 0x8C}};
// {5E8C45A0-D10E-4000-9135-20C4362410DC}
inline constexpr IID IID_IKJsCallback = {
    0x5E8C45A0, 0xD10E, 0x4000, {0x91, 0x35, 0x20, 0xC4, 0x36, 0x24, 0x10, 0xDC}};
// {0E5B7C61-2F4D-4C1B-9A0E-6D3B1F7C2A94} (ours: the template object the factory makes)
inline constexpr IID IID_IKJsExtentionTemplate = {
    0x0E5B7C61, 0x2F4D, 0x4C1B, {0x9A, 0x0E, 0x6D, 0x3B, 0x1F, 0x7C, 0x2A, 0x94}};

// One page's script context, as the browser widget hands it to its hook. Opaque to
// extensions: they only pass it back to bindObject.
struct KJsScriptContext;
using KJsContextHandle = KJsScriptContext*;

// Type code of a parameter declared with addParam: every parameter is a VARIANT.
constexpr int KJS_PARAM_VARIANT = 8;
// Kinds of a parameter: a plain value, or a page function the extension may call back.
constexpr int KJS_PARAM_VALUE = 0;
constexpr int KJS_PARAM_CALLBACK = 2;

// One declared method; parameters are declared in order.
struct IKJsMethodEntry {
    virtual HRESULT addParam(int typeCode, int reserved, int kind) = 0;

protected:
    ~IKJsMethodEntry() = default;
};

// Handed to initTemplate: the methods the page object will have. The entry returned
// stays valid for the duration of initTemplate.
struct IKJsMethodTableBuilder {
    virtual IKJsMethodEntry* addMethod(const OLECHAR* name, int reserved, int methodId) = 0;

protected:
    ~IKJsMethodTableBuilder() = default;
};

// The arguments of one page call, valid for the duration of invoke. A callee that keeps
// a value copies it (VariantCopy).
struct IKJsArgumentList {
    virtual int count() const = 0;
    // The index-th argument (from 0), or null outside 0..count()-1.
    virtual VARIANT* at(int index) const = 0;

protected:
    ~IKJsArgumentList() = default;
};

// Takes the immediate return value of a page call; the value is copied, so the caller
// still clears its own.
struct IKJsResultSink {
    virtual void setResult(VARIANT* value) = 0;

protected:
    ~IKJsResultSink() = default;
};

// A page function passed as an argument (a VT_UNKNOWN VARIANT answers this interface).
// It may be called any number of times; once its page has gone a call does nothing and
// returns S_FALSE.
struct IKJsCallback : IUnknown {
    virtual HRESULT call(VARIANT* args, int count) = 0;

protected:
    ~IKJsCallback() = default;
};

// Declares the methods of a page object.
struct IJSExtentionTemplateHandler : IUnknown {
    virtual HRESULT initTemplate(IKJsMethodTableBuilder* builder) = 0;

protected:
    ~IJSExtentionTemplateHandler() = default;
};

// Executes the page object's methods. The reserved arguments are null.
struct IJSExtentionObjectHandler : IUnknown {
    virtual HRESULT invoke(void* reserved1, int32_t methodId, void* reserved2,
                           IKJsArgumentList* args, IKJsResultSink* result, void* reserved3) = 0;

protected:
    ~IJSExtentionObjectHandler() = default;
};

// A declared method table; bindObject puts an object with those methods into one page
// context, executed by the given handler. Both sides take their own references.
struct IKJsExtentionTemplate : IUnknown {
    virtual HRESULT bindObject(IJSExtentionObjectHandler* object, KJsContextHandle context) = 0;

protected:
    ~IKJsExtentionTemplate() = default;
};

// The browser library's factory of templates (one for the process). createTemplate calls
// handler->initTemplate before it returns; *out gets a template with one reference.
struct IKJsExtentionFactory {
    virtual HRESULT createTemplate(IJSExtentionTemplateHandler* handler,
                                   IKJsExtentionTemplate** out) = 0;

protected:
    ~IKJsExtentionFactory() = default;
};
