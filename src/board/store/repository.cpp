// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/store/repository.h"

namespace moonform::board::store {

std::unique_ptr<Repository> OpenRepository(const StoreSettings&) {
  throw StoreError("the store is not built yet");
}

}  // namespace moonform::board::store
