// JNI_OnLoad in a virtual machine that cannot give the loading thread an
// environment at the library's interface version.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>

extern "C" jint JNI_OnLoad(JavaVM *vm, void *reserved);

namespace {

int get_env_calls = 0;
jint requested_version = 0;

jint JNICALL get_env_old_vm(JavaVM *, void **env, jint version) {
  ++get_env_calls;
  requested_version = version;
  *env = nullptr;
  return JNI_EVERSION;
}

TEST(OnLoad, VirtualMachineWithoutTheVersionGetsErrorAndNothingElse) {
  // Every other slot is null: any further use of the machine would crash.
  JNIInvokeInterface_ functions;
  std::memset(&functions, 0, sizeof functions);
  functions.GetEnv = get_env_old_vm;
  JavaVM vm;
  vm.functions = &functions;
  EXPECT_EQ(JNI_ERR, JNI_OnLoad(&vm, nullptr));
  EXPECT_EQ(1, get_env_calls);
  EXPECT_EQ(JNI_VERSION_1_6, requested_version);
}

}  // namespace
