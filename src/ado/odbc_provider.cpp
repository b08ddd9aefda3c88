#include "ado/provider.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace ado {

std::unique_ptr<Provider> openOdbcProvider(const ConnectionText&, Family, int) {
    throw ProviderError{{Error{vb::err::E_FAIL, u"El acceso por ODBC todavía no está disponible."_s, u"08001"_s, 0, u"Rubro"_s}}};
}

}  // namespace ado
