#include "run/RegistryValues.h"

#include "handoff/Launch.h"
#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"
#include "run/ProjectFiles.h"

namespace schedconv {

std::vector<RegistryValue> RegistryValues() {
  const std::string machine = "HKEY_LOCAL_MACHINE\\";
  const std::string user = "HKEY_CURRENT_USER\\";
  const std::string productKey = machine + std::string(platform::kSuiteProductsKey) + kProductCode;
  const std::string serverKey = user + std::string(kServerKey);
  return {
      {productKey, kInstallDirKey, "the installation directory, holding the scheduler"},
      {serverKey, kServerValue, "the SQL Server name"},
      {serverKey, kDriverValueName, "optional: the ODBC driver looked for first"},
      {serverKey, kTrustCertificateValueName, "optional: yes leaves the certificate unchecked"},
      {user + std::string(platform::kLogKey), std::string(platform::kLogValue),
       "the diagnostic log, when SCHEDCONV_LOG is unset"},
  };
}

}  // namespace schedconv
