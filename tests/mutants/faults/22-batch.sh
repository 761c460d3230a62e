# The batch converters: a large input converted in pieces on several cores, written in order.

# Pieces written as they finish, newest first, not in the order they were read.
fault 22p "a batch converter writes the newest converted piece first" \
  "batch_pieces_test"
mutant_22p() {
  subst tools/batch/Pieces.cpp \
    $'  Running oldest = std::move(running_.front());\n  running_.pop_front();\n' \
    $'  Running oldest = std::move(running_.back());\n  running_.pop_back();\n'
}
