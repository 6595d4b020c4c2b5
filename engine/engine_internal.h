// Declarations shared by the files of the engine package: a session of the
// pool and the pool itself. Not for use outside engine/.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.h"
#include "engine/engine.h"
#include "engine/ort_api.h"
#include "engine/runtime.h"

namespace velt::engine {

// One runtime session with the input and output names it is run with,
// kept as null-terminated strings as long as the session lives.
struct Session {
  ort::Session* handle = nullptr;
  std::string input = "rg";
  std::array<std::string, 3> outputs = {"p_animal", "rep", "p_members"};
  std::array<const char*, 1> input_names = {input.c_str()};
  std::array<const char*, 3> output_names = {outputs[0].c_str(), outputs[1].c_str(),
                                            outputs[2].c_str()};

  Session() = default;
  Session(const Session&) = delete;  // the name pointers point into this object
  Session& operator=(const Session&) = delete;
};

// The pool of a loaded Model. all and runtime are fixed after Load; free is
// thread-safe, the only state that concurrent Run calls share.
struct Model::Sessions {
  explicit Sessions(const Runtime* rt, size_t n) : runtime(rt), free(n) {}

  const Runtime* runtime;                      // the process's runtime, closed by Model::Close
  std::vector<std::unique_ptr<Session>> all;   // every session, in creation order
  base::Channel<Session*> free;                      // the sessions no Run holds now

  // Releases every session in creation order, with its names.
  // REQUIRES: no Run under way.
  void ReleaseAll();
};

}  // namespace velt::engine
