# Every target of ours compiles with the same warnings; third-party headers come in as system
# includes, so their warnings stay theirs.
add_compile_options(-Wall -Wextra -Wpedantic)
