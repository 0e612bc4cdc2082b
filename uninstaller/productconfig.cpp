#include "productconfig.h"

ProductConfig::ProductConfig()
    : Preview(false)
    , SupportLanguage {QStringLiteral("zh-cn")}
    , DefaultLanguage(QStringLiteral("zh-cn"))
    , PackageType(false)
{ }
