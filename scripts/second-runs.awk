# Reads ctest's output (run with --output-on-failure and --repeat until-pass:N) and prints every test
# that failed a run and passed a later one, with the first failure line its failed run printed.
function flush() { if (cur != "" && !(cur in why)) why[cur] = "(no failure line in its output)"; cur = "" }
/Test +#[0-9]+: / {
  flush()
  name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
  if ($0 ~ /\*\*\*|Not Run|Timeout/) { failed[name] = 1; if (!(name in why)) cur = name }
  else if ($0 ~ / Passed /) passed[name] = 1
  next
}
/^ +Start +[0-9]+: / { flush(); next }
cur != "" && /(: Failure|Failure$|ERROR: |runtime error|Sanitizer|Expected|Timeout|error:)/ { why[cur] = $0; cur = "" }
END {
  flush(); n = 0
  for (t in failed) if (t in passed) { n++; lines[n] = "  " t ": " why[t] }
  if (n == 0) { print "No test needed a second run."; exit 0 }
  print "Tests that failed their first run and passed their second (each hides a fault of the program or of the test):"
  for (i = 1; i <= n; i++) print lines[i]
}
