// Natives of ReasonerMetadata: what the engine tells about itself.
#include "jni/binding.h"

namespace {

// Answers Java's questions about the engine's name, version and vendor, mostly with fixed texts.
// Each text goes through one helper, which returns a new Java string, or null with an
// OutOfMemoryError pending. The table at the end ties each function to its Java name and signature
// for registration.
jstring string_or_throw(JNIEnv *env, const char *text) {
  jstring s = env->NewStringUTF(text);
  if (!s) jni_throw_out_of_memory(env, "a string");
  return s;
}

jstring JNICALL get_name(JNIEnv *env, jclass) { return string_or_throw(env, "Marvolt"); }

jstring JNICALL get_description(JNIEnv *env, jclass) {
  return string_or_throw(env, "A description logic reasoner for semantic matchmaking of requests and offers");
}

jstring JNICALL get_version(JNIEnv *env, jclass) {
  // The project's version, from the build.
  MvrString version = mvr_string_with_format("%d.%d.%d", MVR_VERSION_MAJOR, MVR_VERSION_MINOR, MVR_VERSION_PATCH);
  if (!version.cstr) {
    jni_throw_out_of_memory(env, "the version text");
    return nullptr;
  }
  jstring s = string_or_throw(env, version.cstr);
  // NewStringUTF has copied the text, so the native string can go, whether or not the Java string
  // was made.
  mvr_string_deinit(version);
  return s;
}

jstring JNICALL get_vendor_name(JNIEnv *env, jclass) { return string_or_throw(env, "Marvolt"); }

jstring JNICALL get_vendor_organization(JNIEnv *env, jclass) { return string_or_throw(env, "Velqor"); }

jstring JNICALL get_vendor_url(JNIEnv *env, jclass) { return string_or_throw(env, "https://velqor.com/marvolt"); }

jlong JNICALL get_max_rss(JNIEnv *, jclass) { return 0; }

// jni_native casts each function to void*, so the compiler can't check a signature against its
// function; change the two together, along with the Java declaration.
const JNINativeMethod kMethods[] = {
    jni_native("nGetName", "()Ljava/lang/String;", get_name),
    jni_native("nGetDescription", "()Ljava/lang/String;", get_description),
    jni_native("nGetVersion", "()Ljava/lang/String;", get_version),
    jni_native("nGetVendorName", "()Ljava/lang/String;", get_vendor_name),
    jni_native("nGetVendorOrganization", "()Ljava/lang/String;", get_vendor_organization),
    jni_native("nGetVendorURL", "()Ljava/lang/String;", get_vendor_url),
    jni_native("nGetMaxRSS", "()J", get_max_rss),
};

}  // namespace

// The row count is taken here because only this file sees the array's size; other files see just a
// pointer.
const MvrJniNativeTable jni_metadata_natives = {"com/velqor/marvolt/ReasonerMetadata", kMethods,
                                                sizeof kMethods / sizeof kMethods[0]};
