# The batch converters: a large input converted in pieces on several cores, written in order.

# Pieces written as they finish, newest first, not in the order they were read.
fault 22p "a batch converter writes the newest converted piece first" \
  "batch_pieces_test"
mutant_22p() {
  subst tools/batch/Pieces.cpp \
    $'      piece = std::move(order_.front().piece);\n      failure = order_.front().failure;\n      order_.pop_front();\n' \
    $'      const bool newest = order_.back().done;\n      Queued& pick = newest ? order_.back() : order_.front();\n      piece = std::move(pick.piece);\n      failure = pick.failure;\n      if (newest)\n        order_.pop_back();\n      else\n        order_.pop_front();\n'
}

# A piece taken again for the next lines still holds the messages of the lines it held before.
fault 27p "a recycled batch piece keeps its earlier messages" \
  "batch_pieces_test"
mutant_27p() {
  subst tools/batch/Pieces.cpp $'  piece->errors.clear();\n' ''
}
