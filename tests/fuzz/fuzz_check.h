#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property is a fault like a crash: report it and abort, so the fuzzer keeps
// the input that showed it.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
