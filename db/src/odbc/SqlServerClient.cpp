#include "db/SqlServerClient.h"

#include <algorithm>

#include <fmt/format.h>

#include "AsciiCase.h"
#include "TextEncodings.h"
#include "odbc/OdbcConnection.h"
#include "odbc/OdbcText.h"

namespace schedconv {
namespace {

// FreeTDS's ODBC library, whatever name it is registered under: libtdsodbc.so,
// tdsodbc.dll.
bool IsFreeTdsLibrary(std::string_view library) {
  const std::size_t slash = library.find_last_of("/\\");
  return ContainsIgnoringAsciiCase(library.substr(slash == std::string_view::npos ? 0 : slash + 1),
                                   "tdsodbc");
}

bool AnyRecord(std::span<const ConnectionDiagnostic> records, auto predicate) {
  return std::any_of(records.begin(), records.end(), predicate);
}

// The server's own numbers of a refused login: login failed (18456), a login
// from an untrusted domain (18452), the login's database cannot be opened
// (4060), a disabled login (18470), an expired password (18487, 18488).
constexpr std::array<std::int32_t, 6> kLoginRefusedErrors{18456, 18452, 4060, 18470, 18487, 18488};
// FreeTDS's number of a server that did not answer in time.
constexpr std::int32_t kFreeTdsTimedOut = 20003;
// The certificate chain was issued by an authority that is not trusted
// (SEC_E_UNTRUSTED_ROOT), as the Windows drivers give it.
constexpr std::int32_t kUntrustedRoot = -2146893019;

}  // namespace

std::vector<InstalledDriver> InstalledOdbcDrivers() {
  const OdbcHandle environment = NewOdbc3Environment();
  if (!environment) {
    return {};
  }
  try {
    return odbc::Drivers(environment.get());
  } catch (const CScheduleError&) {
    return {};  // a name that cannot be converted: as if none were listed
  }
}

SqlServerDriver ChooseSqlServerDriver(std::string_view namedDriver,
                                      std::span<const InstalledDriver> installed) {
  SqlServerDriver choice;
  if (!namedDriver.empty()) {
    choice.namesLookedFor.emplace_back(namedDriver);
  }
  for (const std::string_view name : kSqlServerDriverNames) {
    if (std::find(choice.namesLookedFor.begin(), choice.namesLookedFor.end(), name) ==
        choice.namesLookedFor.end()) {
      choice.namesLookedFor.emplace_back(name);
    }
  }
  // The driver manager finds a driver by its name without regard to case.
  for (const std::string& name : choice.namesLookedFor) {
    const auto found = std::find_if(installed.begin(), installed.end(), [&](const auto& driver) {
      return EqualIgnoringAsciiCase(driver.name, name);
    });
    if (found != installed.end()) {
      choice.name = name;
      choice.installed = true;
      choice.family =
          IsFreeTdsLibrary(found->library) ? DriverFamily::FreeTds : DriverFamily::Microsoft;
      return choice;
    }
  }
  choice.name = choice.namesLookedFor.front();
  return choice;
}

SqlServerDriver ChooseSqlServerDriver(std::string_view namedDriver) {
  const std::vector<InstalledDriver> installed = InstalledOdbcDrivers();
  return ChooseSqlServerDriver(namedDriver, installed);
}

std::size_t SqlServerNameLength(std::string_view name) { return encodings::Utf16Length(name); }

std::optional<std::string> NameWithStrayBytesShown(std::string_view name) {
  std::size_t characters = encodings::ConvertibleLength(name);
  if (characters == name.size()) {
    return std::nullopt;
  }
  std::string shown;
  while (characters < name.size()) {
    shown.append(name.substr(0, characters));
    shown.append(fmt::format("\\x{:02X}", static_cast<unsigned char>(name[characters])));
    name.remove_prefix(characters + 1);
    characters = encodings::ConvertibleLength(name);
  }
  return shown.append(name);
}

std::string DriverAttributes(const SqlServerDriver& driver, bool trustServerCertificate) {
  std::string attributes;
  if (trustServerCertificate) {
    attributes += "; TrustServerCertificate=yes";
  }
  attributes += driver.traits().closingAttributes;
  return attributes;
}

ConnectionFailureCause ClassifyConnectionFailure(std::span<const ConnectionDiagnostic> records) {
  const auto state = [](std::string_view wanted) {
    return [wanted](const ConnectionDiagnostic& r) { return r.sqlState == wanted; };
  };
  const auto native = [](auto numbers) {
    return [numbers](const ConnectionDiagnostic& r) {
      return std::find(numbers.begin(), numbers.end(), r.nativeError) != numbers.end();
    };
  };
  // The driver manager knows no driver of the name (IM002), cannot load it
  // (IM003), or, as unixODBC does for a name it does not know, took the name
  // for a library and found none.
  if (AnyRecord(records, state("IM002")) || AnyRecord(records, state("IM003")) ||
      AnyRecord(records, [](const ConnectionDiagnostic& r) {
        return ContainsIgnoringAsciiCase(r.message, "Can't open lib");
      })) {
    return ConnectionFailureCause::NoDriver;
  }
  if (AnyRecord(records, [](const ConnectionDiagnostic& r) {
        return r.nativeError == kUntrustedRoot ||
               ContainsIgnoringAsciiCase(r.message, "certificate");
      })) {
    return ConnectionFailureCause::CertificateNotTrusted;
  }
  if (AnyRecord(records, state("28000")) || AnyRecord(records, native(kLoginRefusedErrors))) {
    return ConnectionFailureCause::LoginRefused;
  }
  // A timeout (HYT00, HYT01) names a server that did not answer, unless a
  // network error of its own comes with it: Microsoft's drivers report a
  // server that is not there as a login timeout with the network provider's
  // error, one that never answered with the provider's "Timeout error".
  const bool networkError = AnyRecord(records, [](const ConnectionDiagnostic& r) {
    return (r.sqlState == "08001" || r.sqlState == "08S01") && r.nativeError != 0 &&
           r.nativeError != kFreeTdsTimedOut &&
           !ContainsIgnoringAsciiCase(r.message, "timeout error");
  });
  const bool timeout = AnyRecord(records, state("HYT00")) || AnyRecord(records, state("HYT01"));
  if (AnyRecord(records, native(std::array{kFreeTdsTimedOut})) || (timeout && !networkError)) {
    return ConnectionFailureCause::TimedOut;
  }
  if (AnyRecord(records, state("08001")) || AnyRecord(records, state("08S01"))) {
    return ConnectionFailureCause::ServerNotFound;
  }
  return ConnectionFailureCause::Unknown;
}

}  // namespace schedconv
