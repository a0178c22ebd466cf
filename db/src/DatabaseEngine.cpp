#include "DatabaseEngine.h"

namespace schedconv {

DatabaseEngine& DatabaseConnection::Engine() const {
  if (!engine_) {
    throw MakeOwnError(kErrorObjectClosed);
  }
  return *engine_;
}

void DatabaseConnection::Close() {
  if (engine_) {
    engine_->Close();
    engine_.reset();
  }
}

}  // namespace schedconv
