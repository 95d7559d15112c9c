// Uses the installed C++ header: owning descriptions and an abduction.
#include <cstdio>

#include <marvolt.hpp>

int main() {
  marvolt::description offer, request;
  offer.add_atom(1);
  request.add_atom(1);
  request.add_atom(2);
  marvolt::abduction r = marvolt::abduce(offer, request);
  bool ok = r.hypothesis.count() == 1 && r.hypothesis.atoms()[0] == 2 && r.penalty > 0.0;
  std::puts(ok ? "consumer c++ ok" : "consumer c++: wrong abduction");
  return ok ? 0 : 1;
}
