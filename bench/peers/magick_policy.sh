# Sourced by the peer scripts that run ImageMagick. Debian's default policy
# caps the pixel cache at 256 MiB, less than a float image of 24 Mpx:
# write_magick_policy <dir> writes a policy that gives it enough memory that
# nothing goes to disk; point MAGICK_CONFIGURE_PATH at <dir> to use it.
write_magick_policy() {
  cat > "$1/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
}
