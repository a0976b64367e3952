/*
 * Gives services an initService() that does nothing, so overriding is optional.
 */
#include "core/kservicebase.h"

namespace tmplhost
{

KServiceBase::KServiceBase(QObject* parent) : QObject(parent) {}

KServiceBase::~KServiceBase() = default;

void KServiceBase::initService() {}

} // namespace tmplhost
