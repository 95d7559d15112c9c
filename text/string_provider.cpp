// The host's naming callbacks, with the bracketed handle as fallback name.
#include "containers/alloc.h"
#include "marvolt.h"

namespace {

// Asks the host callback first and falls back to the handle in brackets, so entity 42 becomes
// "[42]", when there is no provider or the callback returns null. The callback is not touched when
// provider is null, which lets the getters below pass a null one.
const char *name_or_fallback(const MvrStringProvider *provider, MvrStringCallback callback,
                             MvrEntityPtr entity, bool *owned, uint64_t *length) {
  if (provider) {
    const char *text = callback(provider->context, entity, owned, length);
    if (text) return text;
  }
  MvrString fallback = mvr_string_with_format("[%llu]", static_cast<unsigned long long>(entity));
  // Overwrites whatever a declining callback stored here. The flag is true only if the fallback
  // text exists, and then the caller must release it.
  if (owned) *owned = fallback.cstr != nullptr;
  if (length) *length = fallback.length;
  return fallback.cstr;
}

}  // namespace

extern "C" {

MvrStringProvider *mvr_string_provider_alloc(void *context, MvrStringCallback get_string,
                                             MvrStringCallback get_short_string,
                                             void (*free_context)(void *context)) {
  auto *provider = static_cast<MvrStringProvider *>(mvr::mem_alloc(sizeof(MvrStringProvider)));
  // On failure free_context is not run, so the context stays with the caller.
  if (!provider) return nullptr;
  *provider = {context, get_string, get_short_string, free_context};
  return provider;
}

void mvr_string_provider_free(MvrStringProvider *provider) {
  if (!provider) return;
  // Must precede mem_free, since both the function pointer and the context are read from the
  // provider.
  if (provider->free_context) provider->free_context(provider->context);
  mvr::mem_free(provider);
}

// Unlike the two getters below, this needs a non-null provider.
void *mvr_string_provider_get_context(const MvrStringProvider *provider) { return provider->context; }

const char *mvr_string_provider_get_string(const MvrStringProvider *provider, MvrEntityPtr entity,
                                           bool *owned, uint64_t *length) {
  return name_or_fallback(provider, provider ? provider->get_string : nullptr, entity, owned, length);
}

const char *mvr_string_provider_get_short_string(const MvrStringProvider *provider, MvrEntityPtr entity,
                                                 bool *owned, uint64_t *length) {
  return name_or_fallback(provider, provider ? provider->get_short_string : nullptr, entity, owned,
                          length);
}

}  // extern "C"
