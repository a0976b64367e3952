// The template service's reply to the template-id lookup of Share Template
// (KFetchTemplateIdProxy::parseReply): a JSON object with "result", "msg" and "data".

#include "fuzzsupport.h"

#include "ribbon/kfetchtemplateidproxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int id = -1;
    const bool ok = tmplhost::KFetchTemplateIdProxy::parseReply(fuzz::inputBytes(data, size), &id);
    if (!ok && id != -1)
        fuzz::fail("a refused reply still gave an id");
    return 0;
}
