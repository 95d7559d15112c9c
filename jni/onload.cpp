// The library's entry point for the Java virtual machine: registers the
// natives of Reasoner, SemanticDescription and ReasonerMetadata and resolves
// the Java members native code uses.
#include "jni/binding.h"

namespace {

constexpr int kClasses = 3;

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void * /*reserved*/) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;

  const MvrJniNativeTable *tables[kClasses] = {&jni_reasoner_natives, &jni_sem_desc_natives,
                                              &jni_metadata_natives};
  jclass classes[kClasses];
  for (int i = 0; i < kClasses; ++i) {
    classes[i] = env->FindClass(tables[i]->class_name);
    if (!classes[i]) return JNI_ERR;  // NoClassDefFoundError pending
  }
  // Members first: a failure then leaves no native bound into a library the
  // virtual machine is about to unload.
  if (!jni_resolve_members(vm, env)) return JNI_ERR;
  for (int i = 0; i < kClasses; ++i) {
    if (env->RegisterNatives(classes[i], tables[i]->methods, tables[i]->count) == JNI_OK) continue;
    // Unbind what was registered, keeping the registration error for Java.
    jthrowable error = env->ExceptionOccurred();
    env->ExceptionClear();
    for (int j = 0; j <= i; ++j) env->UnregisterNatives(classes[j]);
    jni_release_members(env);
    if (error) {
      env->Throw(error);
    } else {
      jni_throw_new(env, "java/lang/UnsatisfiedLinkError", "cannot register the natives of %s",
                    tables[i]->class_name);
    }
    return JNI_ERR;
  }
  return JNI_VERSION_1_6;
}
