# make-template: the template replaced all at once, through the same swap as a user's layer.

# The way it used to be: each file written straight into the folder, one after the other, so
# that a failure midway leaves new files beside old ones.
fault 20m "make-template writes its files into the folder one by one, not through the swap" \
  "make_template_faults_test"
mutant_20m() {
  subst tools/make-template/TemplateFiles.cpp \
    '    if (!fs.WriteWholeFile(staged + name, bytes)) {' \
    '    if (!fs.WriteWholeFile(root + "/" + name, bytes)) {'
  subst tools/make-template/TemplateFiles.cpp \
    $'  if (!swap.PutInPlace(why))\n    return false;\n' \
    $'  if (false)\n    return false;\n'
}
